#include "workspace/projectstore.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacepaths.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace workspace {

namespace {

const QString PathNameReason
        = QStringLiteral("Der Projektname darf weder \"/\" noch \"\\\" enthalten und nicht \".\" oder \"..\" sein");
// One name a line in the list file: a line break would split the name, a NUL
// would end the file's text there.
const QString ControlNameReason
        = QStringLiteral("Der Projektname darf keinen Zeilenumbruch und kein Steuerzeichen enthalten");
// The folder of that name would stand where the list file belongs.
const QString ListFileNameReason = QStringLiteral("Der Projektname \"projekte.txt\" ist der Projektliste vorbehalten");

// The longest name of one folder that Linux file systems hold (NAME_MAX), in
// bytes of the encoded name.
constexpr qsizetype MaxProjectNameBytes = 255;

void requireAcceptedName(const QString &appDir, const QString &name)
{
    const QString reason = RefusedProjectNameReason(name);
    if (!reason.isEmpty())
        throw AppError(CreateErrorText(projectUrlsPath(appDir, name), reason));
}

// Line breaks, NUL, the other C0 and C1 controls, DEL, and the Unicode line
// and paragraph separators.
bool isControl(QChar ch)
{
    return ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

} // namespace

void RemoveDuplicateLines(QStringList &items)
{
    if (items.size() < 2)
        return;
    // One pass: a line is kept when it was not seen before (exact, case
    // counts), so each first occurrence stays in its place.
    QSet<QString> seen;
    seen.reserve(items.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype before = seen.size();
        seen.insert(items.at(i));
        if (seen.size() == before)
            continue;
        if (kept != i)
            items.swapItemsAt(kept, i);
        ++kept;
    }
    items.resize(kept);
}

QString RefusedProjectNameReason(const QString &name)
{
    if (name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        return PathNameReason;
    if (std::any_of(name.cbegin(), name.cend(), isControl))
        return ControlNameReason;
    if (name.compare(u"projekte.txt", Qt::CaseInsensitive) == 0)
        return ListFileNameReason;
    // A longer name would fail only at the project's first file, far from
    // the "Speichern" that let it in.
    if (const qsizetype bytes = name.toUtf8().size(); bytes > MaxProjectNameBytes)
        return QStringLiteral("Der Projektname ist zu lang: %1 Bytes in UTF-8, ein Ordnername darf höchstens %2 haben")
                .arg(bytes)
                .arg(MaxProjectNameBytes);
    return {};
}

bool IsAcceptedProjectName(const QString &name)
{
    return RefusedProjectNameReason(name).isEmpty();
}

QStringList ProjectListWithName(const QString &appDir, const QStringList &items, const QString &name)
{
    requireAcceptedName(appDir, name);
    // Another window on the same workspace may have saved names since this
    // one read the file: they come first, so the file keeps its order and
    // nothing it holds is lost. A file that exists but cannot be read stops
    // the save with the open error rather than being overwritten.
    QStringList list;
    const QString listPath = projectListPath(appDir);
    if (IsExistingFile(listPath))
        list = TextListLines(LoadLineListFile(listPath));
    list.append(items);
    list.append(name);
    RemoveDuplicateLines(list);
    return list;
}

void SaveProjectList(const QString &appDir, const QString &name, const QStringList &items)
{
    requireAcceptedName(appDir, name);
    EnsureFolder(projectsFolder(appDir));
    EnsureFolder(projectFolder(appDir, name));
    SaveLineListFile(projectListPath(appDir), items);
}

QString LoadedProject::sitemapAddress() const
{
    return sitemapLines && !sitemapLines->isEmpty() ? sitemapLines->first() : QString();
}

LoadedProject LoadProject(const QString &appDir, const QString &name)
{
    LoadedProject project;
    if (!IsAcceptedProjectName(name) || !IsExistingFolder(projectFolder(appDir, name)))
        return project;
    try {
        const QString urlsPath = projectUrlsPath(appDir, name);
        if (IsExistingFile(urlsPath)) {
            // Taken before the read: a file written meanwhile differs from it.
            project.urlsStamp = FileStamp::of(urlsPath);
            project.urlsText = DecodeLineListToLf(ReadFileBytes(urlsPath));
        }
        const QString sitemapsPath = projectSitemapsPath(appDir, name);
        if (IsExistingFile(sitemapsPath))
            project.sitemapLines = TextListLines(LoadLineListFile(sitemapsPath));
    } catch (const AppError &error) {
        project.openError = error.message();
    }
    return project;
}

void EnsureProjectFolder(const QString &appDir, const QString &name)
{
    requireAcceptedName(appDir, name);
    const QString folder = projectFolder(appDir, name);
    if (IsExistingFolder(folder))
        return;
    // One level: "projekte/" itself is made only by "Speichern".
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 || IsExistingFolder(folder))
        return;
    const int error = errno;
    QString message = CreateErrorText(projectUrlsPath(appDir, name), qt_error_string(error));
    if (!IsExistingFolder(projectsFolder(appDir)))
        message += QStringLiteral(" \u2013 Projekt zuerst mit \u201ESpeichern\u201C anlegen");
    throw AppError(message);
}

namespace {

template<typename SaveUrls>
StoredProject storeProject(const QString &appDir, const QString &name, const QString &sitemapAddress,
                           const std::optional<FileStamp> &storedUrls, const SaveUrls &saveUrls)
{
    EnsureProjectFolder(appDir, name);
    const QString urlsPath = projectUrlsPath(appDir, name);
    StoredProject stored;
    stored.urlsStamp = FileStamp::of(urlsPath);
    if (!storedUrls || stored.urlsStamp != storedUrls) {
        saveUrls(urlsPath);
        stored.urlsStamp = FileStamp::of(urlsPath);
    }
    stored.sitemapList = QStringList{sitemapAddress};
    SaveLineListFile(projectSitemapsPath(appDir, name), stored.sitemapList);
    return stored;
}

} // namespace

StoredProject StoreCurrentProject(const QString &appDir, const QString &name, const QString &urlListText,
                                  const QString &sitemapAddress, const std::optional<FileStamp> &storedUrls)
{
    return storeProject(appDir, name, sitemapAddress, storedUrls,
                        [&](const QString &urlsPath) { SaveLineListFile(urlsPath, urlListText); });
}

StoredProject StoreCurrentProject(const QString &appDir, const QString &name, QStringView urlList,
                                  char16_t lineSeparator, const QString &sitemapAddress,
                                  const std::optional<FileStamp> &storedUrls)
{
    return storeProject(appDir, name, sitemapAddress, storedUrls,
                        [&](const QString &urlsPath) { SaveLineListFile(urlsPath, urlList, lineSeparator); });
}

} // namespace workspace
