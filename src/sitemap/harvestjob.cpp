#include "sitemap/harvestjob.h"

#include "common/apperror.h"
#include "http/httpclient.h"
#include "http/requesttarget.h"
#include "sitemap/harvest.h"
#include "sitemap/harvestview.h"
#include "sitemap/sitemapsource.h"
#include "workspace/downloadfile.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacepaths.h"

#include <QFile>
#include <QFileInfo>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

// The list's text in a text box's own form (LF breaks), so the box takes it
// without a converted copy; an entry holds no line break.
QString listText(const QStringList &entries)
{
    qsizetype size = 0;
    for (const QString &entry : entries)
        size += entry.size() + 1;
    QString text;
    text.reserve(size);
    for (const QString &entry : entries) {
        text += entry;
        text += u'\n';
    }
    return text;
}

} // namespace

HarvestJob::HarvestJob(HarvestView &view, http::HttpClient &client, QString appDir, HarvestScan scan,
                       qsizetype maxEntries)
    : m_view(view)
    , m_client(client)
    , m_appDir(std::move(appDir))
    , m_scan(scan)
    , m_maxEntries(maxEntries)
{ }

qsizetype HarvestJob::harvestAddress(const QString &address)
{
    const QString target = workspace::tmpXmlPath(m_appDir);
    {
        workspace::DownloadFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(workspace::CreateErrorText(target, file.errorString()));
        // The client would complete an address without a scheme from its
        // previous request, which for the sitemap field sends the user's
        // address as a path to another host (the ping service). A backslash
        // counts as a slash, as the client reads it.
        if (!QString(address).replace(u'\\', u'/').contains(u"://"_s))
            throw AppError(http::UnknownProtocolText() + u" \u2013 Adresse mit http:// oder https:// eingeben"_s);
        // The file closes on leaving this block, also when the GET throws.
        m_client.Get(address, file);
        // The last buffered bytes reach the disk only here: a full disk shows now.
        if (!file.flush())
            throw AppError(http::NotStoredText(file.errorString()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw AppError(http::NotStoredText(file.errorString()));
    }
    return harvestFile(target, address);
}

qsizetype HarvestJob::harvestFile(const QString &path, const QString &address)
{
    QByteArray bytes;
    try {
        bytes = workspace::ReadFileBytes(path);
    } catch (const AppError &) {
        // A file that cannot be opened empties the URL list; one refused
        // before reading (not a regular file, too large) keeps it.
        const QFileInfo info(path);
        if (!info.exists() || (info.isFile() && info.size() <= MaxDownloadBytes))
            m_view.clearList();
        throw;
    }
    HarvestResult result = HarvestSitemapBytes(bytes, path, m_scan, m_maxEntries);
    bytes = QByteArray(); // the entries and the split text are all that is needed from here
    try {
        workspace::SaveScratchLineListFile(workspace::tmpTxtPath(m_appDir), result.splitText);
    } catch (const AppError &) {
        // The URL list shows the stage the harvest reached.
        m_view.setListText(result.splitText);
        throw;
    }
    result.splitText = QString();

    FollowedSitemaps followed;
    if (result.kind == EntryKind::Sitemaps) {
        // An index or a robots.txt: its pages are those of the sitemaps it
        // names.
        SitemapSource source(
                m_client, m_scan,
                [this](int number, int total) { m_view.setTitle(u" Lade Sitemap %1 von %2"_s.arg(number).arg(total)); },
                m_maxEntries);
        m_view.loadingBegins();
        try {
            followed = source.follow(result.entries, address);
        } catch (const AppError &) {
            m_view.loadingFailed();
            throw;
        }
        result.entries = std::move(followed.pages);
    }

    const QString text = listText(result.entries);
    const qsizetype count = result.entries.size();
    result.entries = QStringList();
#if defined(__GLIBC__)
    // A long list's entries were a million small strings; the allocator
    // keeps their pages unless asked, and the text box is about to take as
    // much again (at a million URLs 120 MB of them).
    malloc_trim(0);
#endif
    m_view.setHarvestedList(text, {});
    m_view.setTitle(u" %1 Links gefunden"_s.arg(count));
    if (!followed.failures.isEmpty())
        throw AppError(FailedSitemapsText(followed));
    return count;
}

} // namespace sitemap
