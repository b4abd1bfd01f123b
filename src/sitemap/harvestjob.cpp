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

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

#if defined(__GLIBC__)
// glibc's initial threshold for giving a block its own mapping.
constexpr int MmapThresholdBytes = 128 * 1024;
#endif

QString foundText(qsizetype count, qsizetype skipped)
{
    QString text = u" %1 Links gefunden"_s.arg(count);
    if (skipped > 0)
        text += u" – %1 Einträge ohne gültige Adresse übergangen"_s.arg(skipped);
    return text;
}

} // namespace

QString NoSitemapText(const QString &where)
{
    return u"Keine Sitemap erkannt: "_s + where;
}

HarvestJob::HarvestJob(HarvestView &view, http::HttpClient &client, QString appDir, HarvestScan scan,
                       HarvestLimits limits)
    : m_view(view)
    , m_client(client)
    , m_appDir(std::move(appDir))
    , m_scan(scan)
    , m_limits(limits)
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
        bytes = workspace::ReadFileBytes(path, m_limits.maxFileBytes);
    } catch (const AppError &error) {
        // A file that cannot be opened empties the URL list; one refused
        // before reading (not a regular file, too large) or while reading
        // (it held more than it said) keeps it.
        if (error.kind() != AppError::Kind::Limit && (!QFileInfo::exists(path) || QFileInfo(path).isFile()))
            m_view.clearList();
        throw;
    }
    HarvestResult result = HarvestSitemapBytes(bytes, path, m_scan, m_limits.maxEntries, address);
    bytes = QByteArray(); // the entries and the split text are all that is needed from here
    if (!result.recognised)
        throw AppError(
                NoSitemapText(address.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : address));
    try {
        result.splitText.saveScratchFile(workspace::tmpTxtPath(m_appDir));
    } catch (const AppError &) {
        // The URL list shows the stage the harvest reached.
        m_view.setListText(result.splitText);
        throw;
    }
    result.splitText = SplitText();

    const bool index = !result.sitemaps.isEmpty() || !result.badSitemaps.isEmpty();
    const bool ownPages = result.pages.count > 0 || result.skipped > 0;
    FollowedSitemaps followed;
    if (index) {
        // An index or a robots.txt: its pages are those of the sitemaps it
        // names (and any of its own).
        SitemapSource source(
                m_client, m_scan,
                [this](int number, int total) { m_view.setTitle(u" Lade Sitemap %1 von %2"_s.arg(number).arg(total)); },
                m_limits.maxEntries, m_limits.maxSitemaps);
        m_view.loadingBegins();
        try {
            followed = source.follow(std::move(result), address);
        } catch (const AppError &) {
            m_view.loadingFailed();
            throw;
        }
        if (followed.loaded == 0 && !ownPages) { // nothing found: the list stays
            m_view.loadingFailed();
            throw AppError(FailedSitemapsText(followed));
        }
    } else {
        followed.pages = std::move(result.pages);
        followed.skipped = result.skipped;
    }

    const qsizetype count = followed.pages.count;
#if defined(__GLIBC__)
    // The allocator keeps the pages of what the harvest freed unless asked,
    // and the text box is about to take as much again.
    malloc_trim(0);
    // Freeing the file's bytes and the split text raised the allocator's
    // threshold for mapping a block of its own to their size; below it the
    // box's growing buffers come from the heap and are copied as they grow,
    // old and new alive at once (at 100,000 pages 11 MB more at the peak).
    // Set, it stays where a fresh process starts.
    mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
#endif
    m_view.setHarvestedList(followed.pages.text, followed.pages.lastmods);
    followed.pages = PageList();
    m_view.setTitle(foundText(count, followed.skipped));
    if (!followed.failures.isEmpty() || followed.leftForLimit > 0)
        throw AppError(FailedSitemapsText(followed));
    return count;
}

} // namespace sitemap
