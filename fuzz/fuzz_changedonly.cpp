// The changed-only choice: any record bytes, any "lastmod.txt" text and any
// list, against a plain model of the rule (the latest record line of a page
// for the service, its acceptance against the page's lastmod).
#include "fuzzcheck.h"
#include "ping/changedonly.h"
#include "ping/pagelastmods.h"
#include "ping/runlist.h"
#include "sitemap/lastmod.h"
#include "workspace/runrecord.h"

#include <QHash>

#include <optional>

#include <cstddef>
#include <cstdint>

namespace {

const QString Service = QStringLiteral("s");

// Whether the model sends each page.
QList<bool> modelSends(const ping::RunList &pages, const ping::PageLastmods &lastmods, QByteArrayView record)
{
    // Per URL: the Zeit of its latest line for the service when that is an
    // acceptance, else none.
    QHash<QByteArray, std::optional<QByteArray>> latest;
    workspace::ReadRunRecord(record, [&](const QList<QByteArrayView> &fields) {
        if (fields.size() >= 4 && fields.at(1) == "s")
            latest.insert(fields.at(2).toByteArray(),
                          fields.at(3) == "angenommen" ? std::optional<QByteArray>(fields.at(0).toByteArray())
                                                       : std::nullopt);
    });
    QList<bool> sends;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto hit = latest.constFind(pages.line(i).toUtf8());
        bool unchanged = false;
        if (hit != latest.cend() && hit->has_value()) {
            const std::optional<qint64> lastmod = sitemap::ReadLastmod(lastmods.value(i));
            const std::optional<qint64> zeit = sitemap::ReadLastmod(QString::fromLatin1(**hit));
            unchanged = !lastmod || (zeit && *zeit >= *lastmod);
        }
        sends << !unchanged;
    }
    return sends;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // record \x1F lastmod.txt \x1F list
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype first = bytes.indexOf('\x1F');
    const qsizetype second = first < 0 ? -1 : bytes.indexOf('\x1F', first + 1);
    const QByteArrayView record = first < 0 ? bytes : bytes.first(first);
    const QString file = first < 0
            ? QString()
            : QString::fromUtf8(bytes.sliced(first + 1, (second < 0 ? size : second) - first - 1));
    const ping::RunList pages(second < 0 ? QString() : QString::fromUtf8(bytes.sliced(second + 1)));
    const ping::PageLastmods lastmods(pages, {}, file);

    const ping::ChangedPages changed = ping::SelectChangedPages(pages, lastmods, record, Service);
    FUZZ_CHECK(changed.toSend.size() + changed.unchanged == pages.size());
    const QList<bool> sends = modelSends(pages, lastmods, record);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const bool sent = next < changed.toSend.size() && changed.toSend.at(next) == i;
        FUZZ_CHECK(sent == sends.at(i));
        if (sent)
            ++next;
    }
    FUZZ_CHECK(next == changed.toSend.size());
    // "lastmod.txt" written from the values reads back to the same values.
    const QString text = lastmods.fileText(pages);
    const ping::PageLastmods back(pages, {}, text);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (!pages.line(i).contains(u'\t'))
            FUZZ_CHECK(back.value(i) == lastmods.value(i));
    }
    return 0;
}
