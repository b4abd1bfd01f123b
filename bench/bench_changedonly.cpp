// "Nur neue und geänderte Seiten melden" at scale: a record of 1,000,000
// lines (one acceptance per page, at one service, with a few lines of a
// second service among them) and a list of 1,000,000 pages with their
// lastmods. Working out the pages to send (reading the record and choosing)
// is timed against the floor, reading the record file and splitting it into
// lines; target: at most TargetRatio times the floor. The work-out is the
// pairing of the list with the lastmods (the harvest's values) and the
// choice after it (the record mapped, read and matched); the text of
// "lastmod.txt" that a run writes from the same pairing is timed apart.
//
// Two records: one in the list's order, as runs write it, and the same lines
// shuffled, the worst case for the choice, which then finds every page
// through its index instead of comparing the line with the next page.
//
// Each measurement runs in a fresh process of this program (so neither
// profits from memory the other left), in turns, Turns times each; the
// record file is in the page cache for all of them. Prints each turn, the
// least, median and range of the floor, the pairing, the choice and their
// sum, and the sum's ratio to the floor (the choice's alone beside it).
//
//   bench_changedonly [pages]   (default 1,000,000)

#include "measure/freshprocessrunner.h"
#include "measure/machineline.h"
#include "measure/spread.h"
#include "ping/changedonly.h"
#include "ping/pagelastmods.h"
#include "ping/runlist.h"
#include "workspace/mappedfile.h"
#include "workspace/runrecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr qsizetype DefaultPages = 1'000'000;
constexpr int Turns = 5;
constexpr int ChildTimeoutMs = 120'000;
constexpr double TargetRatio = 2.0;
// Every this many pages a record line of another service comes in between.
constexpr qsizetype OtherServiceEvery = 50;
// Pages whose lastmod lies after their acceptance: to be sent.
constexpr qsizetype ChangedEvery = 1000;
constexpr quint64 ShuffleSeed = 20261218;
const QString Service = QStringLiteral("http://rpc.pingomatic.com/");

QString pageUrl(qsizetype i)
{
    return QStringLiteral("https://www.example.org/artikel/%1/seite-%2.html").arg(i / 1000).arg(i);
}

// The pages were accepted on 2026-12-18 at 19:02 local time, one a second;
// their lastmods are a day earlier, except every ChangedEvery-th, a day later.
QString lastmodOf(qsizetype i)
{
    return i % ChangedEvery == 0 ? QStringLiteral("2027-02-01T08:00:00+01:00") : QStringLiteral("2026-12-17");
}

void writeData(const QString &dir, qsizetype pages, bool shuffled)
{
    QString list;
    QByteArray values;
    for (qsizetype i = 0; i < pages; ++i) {
        list += pageUrl(i) + u'\n';
        values += lastmodOf(i).toLatin1() + '\n';
    }
    QList<qsizetype> order(pages);
    std::iota(order.begin(), order.end(), 0);
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937_64(ShuffleSeed));
    QByteArray record = "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n";
    const QDateTime start(QDate(2026, 12, 18), QTime(19, 2, 3), QTimeZone(3600));
    const QString other = QStringLiteral("http://blogsearch.example/ping/RPC2");
    for (qsizetype n = 0; n < pages; ++n) {
        const QString url = pageUrl(order.at(n));
        const QString time = workspace::RunRecordTime(start.addSecs(n));
        record += workspace::RunRecordLine(
                {time, Service, url, QStringLiteral("angenommen"), QStringLiteral("Thanks for the ping.")});
        if (n % OtherServiceEvery == 0)
            record += workspace::RunRecordLine(
                    {time, other, url, QStringLiteral("abgelehnt"), QStringLiteral("Too many pings")});
    }
    for (const auto &[name, bytes] :
         {std::pair{"urls.txt", list.toUtf8()}, std::pair{"values.txt", values}, std::pair{"protokoll.csv", record}}) {
        QFile f(dir + u'/' + QLatin1StringView(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", name);
    }
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The floor: the record's bytes, split into lines.
int measureFloor(const QString &dir)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray bytes = readAll(dir + QStringLiteral("/protokoll.csv"));
    QList<QByteArrayView> lines;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = lf ? lf : end;
        lines.append(QByteArrayView(p, lineEnd - p));
        p = lineEnd + 1;
    }
    PrintFreshValues({{"ms", ms(clock.nsecsElapsed())}, {"lines", double(lines.size())}});
    return 0;
}

// The choice: the record read and the pages to send worked out.
int measureChoice(const QString &dir)
{
    const ping::RunList pages(QString::fromUtf8(readAll(dir + QStringLiteral("/urls.txt"))));
    const ping::HarvestLastmods harvest{pages.lines().join(u'\n') + u'\n',
                                        readAll(dir + QStringLiteral("/values.txt"))};
    QElapsedTimer lastmodClock;
    lastmodClock.start();
    const ping::PageLastmods lastmods(pages, harvest, {});
    const qint64 pairingNs = lastmodClock.nsecsElapsed();

    QElapsedTimer clock;
    clock.start();
    const workspace::MappedFile record(dir + QStringLiteral("/protokoll.csv"));
    const ping::ChangedPages changed = ping::SelectChangedPages(pages, lastmods, record.bytes(), Service);
    const qint64 choiceNs = clock.nsecsElapsed();

    QElapsedTimer fileClock;
    fileClock.start();
    const QString fileText = lastmods.fileText(pages);
    const qint64 fileNs = fileClock.nsecsElapsed();
    PrintFreshValues({{"ms", ms(choiceNs)},
                      {"to_send", double(changed.toSend.size())},
                      {"pairing_ms", ms(pairingNs)},
                      {"file_ms", ms(fileNs)},
                      {"lastmod_chars", double(fileText.size())}});
    return 0;
}

// Both steps in fresh processes, in turns; 0 when the target is met.
int measure(const QString &dir)
{
    FreshProcessRunner runner(ChildTimeoutMs);
    std::vector<double> floors;
    std::vector<double> choices;
    std::vector<double> pairings;
    std::vector<double> workOuts;
    std::vector<double> fileTexts;
    for (int turn = 0; turn < Turns; ++turn) {
        const FreshValues floor = runner.run({QStringLiteral("--floor"), dir});
        const FreshValues choice = runner.run({QStringLiteral("--choice"), dir});
        if (floor.isEmpty() || choice.isEmpty())
            return 2;
        floors.push_back(floor.value("ms"));
        choices.push_back(choice.value("ms"));
        pairings.push_back(choice.value("pairing_ms"));
        workOuts.push_back(choice.value("pairing_ms") + choice.value("ms"));
        fileTexts.push_back(choice.value("file_ms"));
        std::printf(
                "turn %d: floor %.1f ms (%.0f lines); work-out %.1f ms = pairing %.1f + choice %.1f (%.0f to send); "
                "lastmod.txt text %.1f ms\n",
                turn + 1, floor.value("ms"), floor.value("lines"), workOuts.back(), choice.value("pairing_ms"),
                choice.value("ms"), choice.value("to_send"), choice.value("file_ms"));
    }
    const Spread floor = SpreadOf(floors);
    const Spread choice = SpreadOf(choices);
    const Spread workOut = SpreadOf(workOuts);
    std::printf("floor: %s\n", qPrintable(SpreadText(floor, "ms")));
    std::printf("pairing (list with lastmods): %s\n", qPrintable(SpreadText(SpreadOf(pairings), "ms")));
    std::printf("choice: %s\n", qPrintable(SpreadText(choice, "ms")));
    std::printf("work-out (pairing + choice): %s\n", qPrintable(SpreadText(workOut, "ms")));
    std::printf("lastmod.txt text (apart): %s\n", qPrintable(SpreadText(SpreadOf(fileTexts), "ms")));
    const double ratio = workOut.median / floor.median;
    std::printf("choice alone / floor (medians): %.2f x\n", choice.median / floor.median);
    std::printf("work-out / floor (medians): %.2f x (target <= %.1f x): %s\n", ratio, TargetRatio,
                ratio <= TargetRatio ? "met" : "MISSED");
    return ratio <= TargetRatio ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("--floor"))
        return measureFloor(args.at(2));
    if (args.size() == 3 && args.at(1) == QStringLiteral("--choice"))
        return measureChoice(args.at(2));
    // The data alone, for a profiler's look at one of the two steps.
    if (args.size() == 3
        && (args.at(1) == QStringLiteral("--write") || args.at(1) == QStringLiteral("--write-shuffled"))) {
        writeData(args.at(2), DefaultPages, args.at(1) == QStringLiteral("--write-shuffled"));
        return 0;
    }

    const qsizetype pages = args.size() > 1 ? args.at(1).toLongLong() : DefaultPages;
    PrintMachineLine("before");
    int status = 0;
    for (const bool shuffled : {false, true}) {
        QTemporaryDir dir;
        std::printf("\n%s: writing a record of %lld pages ...\n", shuffled ? "record shuffled" : "record in list order",
                    static_cast<long long>(pages));
        writeData(dir.path(), pages, shuffled);
        std::printf("record %lld bytes\n",
                    static_cast<long long>(QFile(dir.filePath(QStringLiteral("protokoll.csv"))).size()));
        status |= measure(dir.path());
    }
    PrintMachineLine("after");
    return status;
}
