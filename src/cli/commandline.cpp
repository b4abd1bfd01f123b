/*
 * Turns the program's arguments into a CommandLine value and prints nothing while doing so. One
 * table of options feeds both the parser and the help text, so the two stay in step.
 * ParseCommandLine() checks in a fixed order and returns at the first problem, with the message
 * and exit code stored in the result. PrintCommandLineTexts() writes such stored texts out as a
 * separate step.
 */
#include "cli/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <array>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Holds views, not copies, so the text behind them must outlive the table; string literals do.
struct OwnOption
{
    QStringView shortName; // empty when there is none
    QStringView name;
    QStringView valueName; // empty for a switch
    QStringView description; // lines after the first are indented under it
};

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
        OwnOption{{},
                  u"run",
                  u"Projekt",
                  u"Pingt das gespeicherte Projekt ohne Fenster\n"
                  u"(Ende: 0 alles angenommen, 1 nicht alles,\n"
                  u"2 falscher Aufruf, 3 Lauf nicht begonnen)."},
        OwnOption{{},
                  u"service",
                  u"URL|N",
                  u"Mit --run: dieser Dienst, oder Zeile N der\n"
                  u"Dienstliste (ab 1); sonst der des letzten Laufs."},
        OwnOption{{}, u"harvest", {}, u"Mit --run: erst die Sitemap des Projekts crawlen."},
        OwnOption{{}, u"changed-only", {}, u"Mit --run: nur neue und geänderte Seiten melden."},
        OwnOption{{}, u"all", {}, u"Mit --run: alle Seiten melden."},
        OwnOption{{}, u"quiet", {}, u"Mit --run: nur die Zusammenfassung ausgeben."},
};
// The options that only an unattended run takes.
constexpr std::array RunOnlyOptions = {u"service", u"harvest", u"changed-only", u"all", u"quiet"};
// Width of the names in the help. The longest entry, "    --workspace <Ordner>", fills exactly 24
// characters; a longer one would not be cut but would push its description to the right.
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
                   u"        skervan --run Projekt [--service URL|N] [--harvest]\n"
                   u"                [--changed-only|--all] [--quiet]\n"
                   u"Meldet die Seiten einer Website an Blog-Ping-Dienste.\n"
                   u"\n"
                   u"Optionen:\n"_s;
    for (const OwnOption &option : OwnOptions) {
        // Four blanks take the place of "-h, ", so the long names line up whether or not there is
        // a short one.
        QString names = option.shortName.isEmpty() ? u"    "_s : u"-"_s + option.shortName.toString() + u", "_s;
        names += u"--"_s + option.name.toString();
        if (!option.valueName.isEmpty())
            names += u" <"_s + option.valueName.toString() + u'>';
        // Continuation lines start under the first one: 2 leading blanks, 24 for the names and 1
        // separator make 27.
        const QString indent = u'\n' + QString(HelpNameColumn + 3, u' ');
        text += u"  "_s + names.leftJustified(HelpNameColumn) + u' '
                + option.description.toString().replace(u'\n', indent) + u'\n';
    }
    return text;
}

// Builds a fresh result, so values already gathered, such as the workspace, are dropped when a
// later check fails.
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
    // Skips the program's name, which therefore must be in the list.
    for (const QString &argument : arguments.sliced(1)) {
        // Without "=", indexOf() gives -1 and left() then returns the whole view. "--x=1" is cut
        // to "--x" and compared as "x", but the argument is returned uncut.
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
        // A non-empty value name is what makes the parser demand a value, so that field steers the
        // parsing as well as the help.
        parser.addOption(QCommandLineOption(names, option.description.toString(), option.valueName.toString()));
    }
    for (const QLatin1StringView name : QtValueOptions) {
        // The value name makes the parser take the next argument as well: without it, the "xcb" of
        // "-platform xcb" would count as positional and be refused below.
        QCommandLineOption option(name, {}, u"value"_s);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QLatin1StringView name : QtSwitchOptions) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() just reports failure, whereas process() would print its own message and end the
    // program.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            return usageError(u"Unbekannte Option "_s + quoted(asTyped(arguments, unknown.constFirst())) + u'.');
        }
        // The only other failure: an option that takes a value came last.
        return usageError(u"Nach "_s + quoted(arguments.constLast()) + u" fehlt der Wert."_s);
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"Unerwartetes Argument "_s + quoted(parser.positionalArguments().constFirst()) + u'.');

    CommandLine result;
    // Help comes before version, and both before the checks of combinations: "--help --quiet"
    // shows the help although --quiet alone is refused. Unknown options and stray arguments have
    // already been turned down by then.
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
        // "--workspace=" counts as set but has no text, and an empty workspace in the result would
        // read as not given.
        if (result.workspace.isEmpty())
            return usageError(u"Die Option „--workspace“ braucht einen Ordner."_s);
    }
    if (!parser.isSet(u"run"_s)) {
        // Goes by the table's order, not the user's: "--quiet --harvest" complains about
        // --harvest.
        for (const QStringView name : RunOnlyOptions) {
            if (parser.isSet(name.toString()))
                return usageError(u"Die Option "_s + quoted(asTyped(arguments, name.toString()))
                                  + u" gilt nur mit „--run“."_s);
        }
        return result;
    }
    // When an option is repeated, value() gives the last one: "--run A --run B" runs B.
    result.run = parser.value(u"run"_s);
    if (result.run->isEmpty())
        return usageError(u"Die Option „--run“ braucht einen Projektnamen."_s);
    if (parser.isSet(u"changed-only"_s) && parser.isSet(u"all"_s))
        return usageError(u"„--changed-only“ und „--all“ schließen einander aus."_s);
    if (parser.isSet(u"service"_s)) {
        // Taken as plain text; whether it is an address or a line number is not checked here.
        result.service = parser.value(u"service"_s);
        if (result.service.isEmpty())
            return usageError(u"Die Option „--service“ braucht eine Adresse oder eine Zeilennummer."_s);
    }
    result.harvest = parser.isSet(u"harvest"_s);
    if (parser.isSet(u"changed-only"_s))
        result.changedOnly = true;
    else if (parser.isSet(u"all"_s))
        result.changedOnly = false;
    result.quiet = parser.isSet(u"quiet"_s);
    return result;
}

QStringList ArgumentList(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    // Decodes with the local 8-bit encoding, the same one PrintCommandLineTexts() encodes with, so
    // an argument quoted in a message comes out as it was typed.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]); // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return arguments;
}

void PrintCommandLineTexts(const CommandLine &commandLine)
{
    const QByteArray out = commandLine.standardOutput.toLocal8Bit();
    const QByteArray err = commandLine.standardError.toLocal8Bit();
    // Writes by length, so an empty text puts out nothing.
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

QString ProgramVersion()
{
    // The build must define SKERVAN_VERSION as a quoted string, since QStringLiteral accepts only
    // a literal.
    return QStringLiteral(SKERVAN_VERSION);
}
