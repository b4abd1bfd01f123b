/*
 * Turns the program's arguments into a CommandLine value holding a workspace, or an exit code with
 * the text to show. ArgumentList decodes argv, ParseCommandLine checks the list without printing,
 * and PrintCommandLineTexts writes out what the result holds. The table of own options feeds both
 * the parser and the help text, so the two name the same options. Wrong usage goes through
 * usageError, which puts the help under the message.
 */
#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <array>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int ExitUsageError = 2;

struct OwnOption
{
    QStringView shortName; // empty when there is none
    QStringView name;
    QStringView valueName; // empty for a switch
    QStringView description; // lines after the first are indented under it
};

// The help lists the rows in this order. ParseCommandLine asks for the long names by literal, so
// renaming a row means changing its lookup there too.
constexpr std::array OwnOptions = {
        OwnOption{u"h", u"help", {}, u"Zeigt diese Hilfe und endet."},
        OwnOption{u"v", u"version", {}, u"Zeigt die Version und endet."},
        OwnOption{{},
                  u"workspace",
                  u"Ordner",
                  u"Arbeitsordner mit support/ und projekte/.\n"
                  u"Ohne diese Option: der Programmordner, wenn er\n"
                  u"support/ enthält oder beschreibbar ist, sonst\n"
                  u"~/.local/share/skervan/."},
};
// The widest entry, four blanks and "--workspace <Ordner>", fills these 24 characters exactly. A
// longer one is not cut, but would push its description out of the column.
constexpr qsizetype HelpNameColumn = 24;

// QApplication's own options: accepted here, taken out of argv by Qt later.
constexpr std::array QtValueOptions = {
        "platform"_L1,        "platformpluginpath"_L1,
        "platformtheme"_L1,   "plugin"_L1,
        "qwindowgeometry"_L1, "qwindowicon"_L1,
        "qwindowtitle"_L1,    "style"_L1,
        "stylesheet"_L1,      "display"_L1,
        "session"_L1,         "name"_L1,
        "title"_L1,
};
constexpr std::array QtSwitchOptions = {"reverse"_L1, "widgetcount"_L1, "nograb"_L1, "dograb"_L1, "sync"_L1};

QString helpText()
{
    QString text = u"Aufruf: skervan [Optionen]\n"
                   u"Meldet die Seiten einer Website an Blog-Ping-Dienste.\n"
                   u"\n"
                   u"Optionen:\n"_s;
    for (const OwnOption &option : OwnOptions) {
        QString names = option.shortName.isEmpty() ? u"    "_s : u"-"_s + option.shortName.toString() + u", "_s;
        names += u"--"_s + option.name.toString();
        if (!option.valueName.isEmpty())
            names += u" <"_s + option.valueName.toString() + u'>';
        // Two leading blanks, the padded names and one blank put the description at column 24 + 3
        // = 27, so its further lines get that many blanks.
        const QString indent = u'\n' + QString(HelpNameColumn + 3, u' ');
        text += u"  "_s + names.leftJustified(HelpNameColumn) + u' '
                + option.description.toString().replace(u'\n', indent) + u'\n';
    }
    return text;
}

CommandLine usageError(const QString &problem)
{
    CommandLine result;
    result.exitCode = ExitUsageError;
    result.standardError = u"skervan: "_s + problem + u"\n\n"_s + helpText();
    return result;
}

// The argument that named an option, as the user wrote it ("-x", "--x=1").
QString asTyped(const QStringList &arguments, const QString &name)
{
    // Index 0 is the program itself and is skipped, so the list must not be empty.
    for (const QString &argument : arguments.sliced(1)) {
        // "--x=1" is cut to "--x" and then compared as "x". Without an equals sign indexOf gives
        // -1, and left(-1) keeps the whole argument.
        QStringView bare = QStringView(argument).left(argument.indexOf(u'='));
        if (bare.startsWith(u'-') && bare.sliced(bare.startsWith(u"--") ? 2 : 1) == name)
            return argument;
    }
    return u"--"_s + name;
}

QString quoted(const QString &text)
{
    return u"„"_s + text + u"“"_s;
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // One dash or two: "-platform xcb" is Qt's spelling, "--workspace" ours.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OwnOption &option : OwnOptions) {
        QStringList names;
        if (!option.shortName.isEmpty())
            names << option.shortName.toString();
        names << option.name.toString();
        parser.addOption(QCommandLineOption(names, option.description.toString(), option.valueName.toString()));
    }
    for (const QLatin1StringView name : QtValueOptions) {
        // The value name is what makes the parser expect a value. Without it, "xcb" in "-platform
        // xcb" would count as a positional argument and be refused below.
        QCommandLineOption option(name, {}, u"value"_s);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QLatin1StringView name : QtSwitchOptions) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() only reports failure, while process() would print and end the program itself; this
    // way each error comes back to the caller as a CommandLine.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            return usageError(u"Unbekannte Option "_s + quoted(asTyped(arguments, unknown.constFirst())) + u'.');
        }
        // The only other failure: an option that takes a value came last.
        return usageError(u"Nach "_s + quoted(arguments.constLast()) + u" fehlt der Wert."_s);
    }
    // Tested ahead of help and version, so "--help x" is a usage error and not a request for help.
    // If both switches are given, help wins.
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"Unerwartetes Argument "_s + quoted(parser.positionalArguments().constFirst()) + u'.');

    CommandLine result;
    if (parser.isSet(u"help"_s)) {
        result.exitCode = 0;
        result.standardOutput = helpText();
        return result;
    }
    if (parser.isSet(u"version"_s)) {
        result.exitCode = 0;
        result.standardOutput = u"skervan "_s + ProgramVersion() + u'\n';
        return result;
    }
    if (parser.isSet(u"workspace"_s)) {
        result.workspace = parser.value(u"workspace"_s);
        // "--workspace=" counts as set but has an empty value, which is refused here so that it
        // does not look like a missing option.
        if (result.workspace.isEmpty())
            return usageError(u"Die Option „--workspace“ braucht einen Ordner."_s);
    }
    return result;
}

QStringList ArgumentList(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    // Uses the locale's encoding, as the output below does, so an argument quoted in an error
    // message goes back out in the encoding it came in.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]); // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return arguments;
}

void PrintCommandLineTexts(const CommandLine &commandLine)
{
    // Converted before writing because fwrite needs the length in bytes, which can exceed the
    // number of characters: "ä" takes two in UTF-8. An empty text writes nothing.
    const QByteArray out = commandLine.standardOutput.toLocal8Bit();
    const QByteArray err = commandLine.standardError.toLocal8Bit();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

QString ProgramVersion()
{
    // The macro has to expand to a string literal, since QStringLiteral builds the string at
    // compile time.
    return QStringLiteral(SKERVAN_VERSION);
}
