// The window with long URL lists, measured as a user's click is: every
// figure comes from a fresh process of its own, so each step pays for fresh
// memory the way a user's first click does. The program runs itself once
// per figure as "bench_window --one STEP URLS FOLDER"; the real TForm1 runs
// offscreen on a workspace folder the driver prepared (a sitemap file of
// one <url> line per address, a stored project of the same list).
//
// Steps, at 10,000, 100,000 and 1,000,000 URLs:
// - floor: setPlainText() of the list into a bare text box with the URL
//   list's settings, in a process that also holds the window (the same start);
// - harvest: "Crawle" under the file name, from the click to the title, and
//   its peak resident memory above the memory before the click;
// - project load: the change of the project field to the stored project;
// - "Starte Ping" to the first request reaching a ping service on 127.0.0.1,
//   after the project was loaded, once with the list as loaded and once with
//   a line added to it (the run stores the project first);
// - one harvest in parts (core, "tmp.txt", the list text, the text box), once.
// Each step runs in several fresh processes, in turns with the others, and
// is reported as the median and the range; ratios are of the medians.
// "--warm" repeats each step once more in the same process and shows that
// second turn beside the fresh one. Sizes may be named on the command line
// (3 processes a step each).
// Targets: the harvest at most 1.25 x the floor and the load 1.15 x at every
// size; the harvest's peak memory at most 1.2 x the floor's own peak; from
// 100,000 to 1,000,000 URLs every step grows at most 1.1 x as much as the
// floor; at a million URLs the first request within 0.3 s with the list as
// loaded, 0.5 s with it changed.

#include "app/memotext.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"
#include "sitemap/harvest.h"
#include "workspace/linelistfile.h"

#include "measure/freshprocessrunner.h"
#include "measure/machineline.h"
#include "measure/peakprobe.h"
#include "measure/spread.h"
#include "support/rawserver.h"
#include "support/serverthread.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// The harvest core, wherever its namespace is.
namespace sitemap { }
using namespace sitemap;

namespace {

enum class Step {
    Floor,
    Harvest,
    Load,
    PingUnchanged,
    PingChanged,
    Parts,
};

struct StepInfo
{
    Step step;
    const char *argument; // its name on the command line
    const char *label; // its name in the figures
};
constexpr StepInfo Steps[] = {
        {Step::Floor, "floor", "floor (setPlainText)"},
        {Step::Harvest, "harvest", "harvest click to title"},
        {Step::Load, "load", "project load"},
        {Step::PingUnchanged, "ping-unchanged", "Starte Ping, list as loaded"},
        {Step::PingChanged, "ping-changed", "Starte Ping, list changed"},
        {Step::Parts, "parts", "one harvest in parts"},
};
// The steps taken in turns, once each per repetition.
constexpr Step RepeatedSteps[] = {Step::Floor, Step::Harvest, Step::Load, Step::PingUnchanged, Step::PingChanged};

struct SizePlan
{
    int urls;
    int repetitions; // fresh processes for each step
};
constexpr SizePlan Sizes[] = {{10'000, 5}, {100'000, 5}, {1'000'000, 3}};
constexpr int RepetitionsOfNamedSize = 3;
constexpr int GrowthFromUrls = 100'000;
constexpr int GrowthToUrls = 1'000'000;

constexpr double TargetHarvestOverFloor = 1.25;
constexpr double TargetLoadOverFloor = 1.15;
constexpr double TargetPeakOverFloorPeak = 1.2;
constexpr double TargetGrowthOverFloorGrowth = 1.1;
constexpr double TargetUnchangedFirstRequestMs = 300;
constexpr double TargetChangedFirstRequestMs = 500;

constexpr int FirstRequestTimeoutMs = 120'000;
constexpr int ChildTimeoutMs = 600'000;

const QString ProjectName = u"bench"_s;
const QString SitemapFileName = u"sitemap.xml"_s;
const QByteArray OneArgument = "--one";
const QByteArray WarmArgument = "--warm";

// One child's figures by name: "ms", "warm_ms", "peak_mb", "ok" (1: the URL
// list held what it should), the parts' "core_ms" and so on.
using Values = FreshValues;

const StepInfo *stepInfo(Step step)
{
    return std::find_if(std::begin(Steps), std::end(Steps), [step](const StepInfo &info) { return info.step == step; });
}

std::optional<Step> stepNamed(const QByteArray &argument)
{
    for (const StepInfo &info : Steps) {
        if (argument == info.argument)
            return info.step;
    }
    return std::nullopt;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double mb(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

QString url(int i)
{
    return u"https://www.example.org/section-%1/page-%2.html"_s.arg(i % 97).arg(i);
}

// The list as the text box holds it: one line per URL, LF breaks.
QString listText(int urls)
{
    QString text;
    for (int i = 0; i < urls; ++i) {
        text += url(i);
        text += u'\n';
    }
    return text;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// ---- the child: one step in a fresh process ----

// When the first request of a run arrived (0: none yet).
std::atomic<qint64> g_firstRequestNs{0};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// The ping service: notes when the first request came, accepts each.
ScriptedReply acceptPing(const QByteArray &)
{
    qint64 none = 0;
    g_firstRequestNs.compare_exchange_strong(none, nowNs());
    return ScriptedReply::ok("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                             "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                             "</struct></value></param></params></methodResponse>");
}

void showError(const QString &caption, const QString &text)
{
    std::fprintf(stderr, "error box \"%s\": %s\n", qPrintable(caption), qPrintable(text));
}

// The window on the prepared workspace, shown, its project field naming the
// stored project and its one ping service on port.
std::unique_ptr<TForm1> openWindow(const QString &folder, quint16 port)
{
    TForm1Options options;
    options.errorBox = &showError;
    auto form = std::make_unique<TForm1>(folder + u'/', options);
    form->show();
    form->Edit1->setText(folder + u'/' + SitemapFileName);
    form->ListBox1->clear();
    form->ListBox1->addItem(u"http://127.0.0.1:%1/RPC2"_s.arg(port));
    form->ListBox1->setCurrentRow(0);
    form->projekte->setEditText(ProjectName);
    QCoreApplication::processEvents();
    return form;
}

// Times step with its peak memory above the start ("ms", "peak_mb") and
// notes whether it left what it should ("ok"); with warm, undoes it with
// reset and times it once more in the same process ("warm_ms").
Values timeStep(const std::function<void()> &step, const std::function<bool()> &ok, const std::function<void()> &reset,
                bool warm)
{
    Values values;
    const PeakProbe probe;
    QElapsedTimer timer;
    timer.start();
    step();
    values["ms"] = msSince(timer);
    values["peak_mb"] = probe.aboveMb();
    values["ok"] = ok();
    if (warm) {
        reset();
        QCoreApplication::processEvents();
        timer.start();
        step();
        values["warm_ms"] = msSince(timer);
    }
    return values;
}

Values floorStep(const QString &folder, int urls, bool warm)
{
    const std::unique_ptr<TForm1> form = openWindow(folder, 0);
    const QString text = listText(urls);
    QPlainTextEdit box;
    box.setFont(form->Memo1->font());
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setTabChangesFocus(true);
    box.resize(form->Memo1->size());
    box.show();
    QCoreApplication::processEvents();
    return timeStep([&] { box.setPlainText(text); }, [&] { return box.document()->blockCount() - 1 == urls; },
                    [&] { box.clear(); }, warm);
}

// The second turn of a step that fills the URL list replaces a short list,
// as the first did.
Values timeWindowStep(TForm1 &form, const std::function<void()> &step, const std::function<bool()> &ok, bool warm)
{
    return timeStep(
            step, ok, [&form] { form.Memo1->clear(); }, warm);
}

bool holdsList(const TForm1 &form, int urls)
{
    return MemoLineCount(form.Memo1) == urls;
}

Values harvestStep(const QString &folder, int urls, bool warm)
{
    const std::unique_ptr<TForm1> form = openWindow(folder, 0);
    return timeWindowStep(
            *form, [&] { form->Button3->click(); },
            [&] { return holdsList(*form, urls) && form->windowTitle().endsWith(u" %1 Links gefunden"_s.arg(urls)); },
            warm);
}

Values loadStep(const QString &folder, int urls, bool warm)
{
    const std::unique_ptr<TForm1> form = openWindow(folder, 0);
    return timeWindowStep(
            *form, [&] { form->runCommand([&] { form->projekteChange(); }); }, [&] { return holdsList(*form, urls); },
            warm);
}

// From "Starte Ping" to the first request at the service (-1: none came).
double firstRequestMs(TForm1 &form)
{
    g_firstRequestNs = 0;
    // The stop waits for the first event loop of the run (its request), so
    // the run ends after its first pause.
    QTimer::singleShot(0, &form, [&form] { form.Button2->click(); });
    const qint64 start = nowNs();
    form.StartePing1->trigger();
    QElapsedTimer waited;
    waited.start();
    while (g_firstRequestNs == 0 && waited.elapsed() < FirstRequestTimeoutMs)
        QThread::msleep(1);
    return g_firstRequestNs == 0 ? -1 : double(g_firstRequestNs - start) / 1e6;
}

Values pingStep(const QString &folder, int urls, bool changed, bool warm)
{
    QThread serverThread;
    auto *server = new RawServer;
    server->respond = &acceptPing;
    const quint16 port = ListenInThread(server, serverThread);
    if (port == 0)
        qFatal("cannot listen on 127.0.0.1");

    Values values;
    {
        const std::unique_ptr<TForm1> form = openWindow(folder, port);
        form->runCommand([&] { form->projekteChange(); });
        int expected = urls;
        // A user's edit: one more page at the end of the list.
        const auto change = [&] {
            if (changed)
                AddMemoLine(form->Memo1, url(expected++));
            QCoreApplication::processEvents();
        };
        change();
        const bool listOk = holdsList(*form, expected);
        const PeakProbe probe;
        values["ms"] = firstRequestMs(*form);
        values["peak_mb"] = probe.aboveMb();
        values["ok"] = listOk && values["ms"] >= 0;
        if (warm) {
            change();
            values["warm_ms"] = firstRequestMs(*form);
        }
    }
    serverThread.quit();
    serverThread.wait();
    return values;
}

// Where a harvest's time goes: the core (file in, entries out), "tmp.txt",
// the list text, the text box.
Values partsStep(const QString &folder, int urls)
{
    const std::unique_ptr<TForm1> form = openWindow(folder, 0);
    Values values;
    QElapsedTimer timer;
    timer.start();
    const HarvestResult result = HarvestSitemapFile(folder + u'/' + SitemapFileName);
    values["core_ms"] = msSince(timer);
    timer.start();
    result.splitText.saveScratchFile(folder + u"/tmp.txt"_s);
    values["tmp_txt_ms"] = msSince(timer);
    timer.start();
    const QString text = result.pages.text; // the scan wrote it as it went
    values["list_text_ms"] = msSince(timer);
    timer.start();
    SetMemoText(form->Memo1, text);
    values["box_ms"] = msSince(timer);
    values["ok"] = holdsList(*form, urls);
    return values;
}

Values runStep(Step step, const QString &folder, int urls, bool warm)
{
    switch (step) {
    case Step::Floor:
        return floorStep(folder, urls, warm);
    case Step::Harvest:
        return harvestStep(folder, urls, warm);
    case Step::Load:
        return loadStep(folder, urls, warm);
    case Step::PingUnchanged:
        return pingStep(folder, urls, false, warm);
    case Step::PingChanged:
        return pingStep(folder, urls, true, warm);
    case Step::Parts:
        return partsStep(folder, urls);
    }
    return {};
}

// "--one STEP URLS FOLDER [--warm]": prints the step's figures on one line.
int childMain(int argc, char **argv)
{
    QApplication application(argc, argv);
    const std::optional<Step> step = argc >= 5 ? stepNamed(argv[2]) : std::nullopt;
    if (!step) {
        std::fprintf(stderr, "usage: bench_window --one STEP URLS FOLDER [--warm]\n");
        return 2;
    }
    const bool warm = argc >= 6 && WarmArgument == argv[5];
    PrintFreshValues(runStep(*step, QString::fromLocal8Bit(argv[4]), QByteArray(argv[3]).toInt(), warm));
    return 0;
}

// ---- the driver ----

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// The figures of one size: each step's processes in the order they ran.
struct SizeFigures
{
    int urls = 0;
    double sitemapMb = 0;
    double urlsFileMb = 0;
    std::map<Step, std::vector<Values>> runs;
    bool ok = true;

    std::vector<double> values(Step step, const QByteArray &name) const
    {
        std::vector<double> out;
        if (const auto found = runs.find(step); found != runs.end()) {
            for (const Values &v : found->second)
                out.push_back(v.value(name, -1));
        }
        return out;
    }
    Spread spread(Step step, const QByteArray &name = "ms") const { return SpreadOf(values(step, name)); }
};

// The sitemap file of one <url> line per address; returns its size.
qint64 writeSitemap(const QString &folder, int urls)
{
    QByteArray sitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (int i = 0; i < urls; ++i)
        sitemap += "<url><loc>" + url(i).toLatin1() + "</loc></url>\n";
    sitemap += "</urlset>\n";
    writeFile(folder + u'/' + SitemapFileName, sitemap);
    return sitemap.size();
}

// The stored project's "urls.txt" as a run start writes it.
QByteArray urlsFile(int urls)
{
    QByteArray bytes;
    for (int i = 0; i < urls; ++i)
        bytes += url(i).toLatin1() + "\r\n";
    return bytes;
}

// The stored project as it was before any run changed it.
void storeProject(const QString &folder, const QByteArray &urlsBytes)
{
    const QString projectFolder = folder + u"/projekte/"_s + ProjectName;
    QDir().mkpath(projectFolder);
    writeFile(projectFolder + u"/urls.txt"_s, urlsBytes);
    writeFile(projectFolder + u"/sitemaps.txt"_s, "http://www.example.org/sitemap.xml\r\n");
    QFile::remove(projectFolder + u"/protokoll.csv"_s);
}

// Runs one step in a fresh process.
Values runChild(FreshProcessRunner &runner, Step step, const QString &folder, int urls, bool warm)
{
    QStringList arguments = {QString::fromLatin1(OneArgument), QString::fromLatin1(stepInfo(step)->argument),
                             QString::number(urls), folder};
    if (warm)
        arguments.append(QString::fromLatin1(WarmArgument));
    return runner.run(arguments);
}

SizeFigures measureSize(FreshProcessRunner &runner, const SizePlan &plan, bool warm)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    SizeFigures figures;
    figures.urls = plan.urls;
    figures.sitemapMb = mb(writeSitemap(folder, plan.urls));
    const QByteArray urlsBytes = urlsFile(plan.urls);
    figures.urlsFileMb = mb(urlsBytes.size());

    const auto run = [&](Step step) {
        storeProject(folder, urlsBytes);
        const Values values = runChild(runner, step, folder, plan.urls, warm);
        figures.ok = figures.ok && values.value("ok") == 1;
        figures.runs[step].push_back(values);
    };
    // In turns, so a drift of the machine's speed touches every step alike.
    for (int repetition = 0; repetition < plan.repetitions; ++repetition) {
        for (const Step step : RepeatedSteps)
            run(step);
    }
    run(Step::Parts);
    return figures;
}

// The ratios of the step to the floor in each repetition, as a range.
QString pairedRange(const SizeFigures &f, Step step, const QByteArray &name)
{
    std::vector<double> ratios;
    const std::vector<double> steps = f.values(step, name);
    const std::vector<double> floors = f.values(Step::Floor, name);
    for (size_t i = 0; i < std::min(steps.size(), floors.size()); ++i) {
        if (steps[i] > 0 && floors[i] > 0)
            ratios.push_back(steps[i] / floors[i]);
    }
    if (ratios.empty())
        return u"n/a"_s;
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return u"%1–%2"_s.arg(*low, 0, 'f', 2).arg(*high, 0, 'f', 2);
}

// A step beside the floor: returns whether the ratio of the medians is
// within target.
bool printBesideFloor(const SizeFigures &f, Step step, const QByteArray &name, const char *label, const char *unit,
                      double target)
{
    const Spread value = f.spread(step, name);
    const Spread floor = f.spread(Step::Floor, name);
    const double ratio = value.median / floor.median;
    const bool met = value.valid && floor.valid && ratio <= target;
    std::printf("  %-30s %-32s %5.2f x the floor (pairs %s)   target <= %.2f x: %s\n", label,
                qPrintable(SpreadText(value, unit)), ratio, qPrintable(pairedRange(f, step, name)), target,
                verdict(met));
    return met;
}

void printPlain(const SizeFigures &f, Step step, const QByteArray &name, const char *label, const char *unit)
{
    std::printf("  %-30s %s\n", label, qPrintable(SpreadText(f.spread(step, name), unit)));
}

void printWarm(const SizeFigures &f)
{
    const Spread floor = f.spread(Step::Floor, "warm_ms");
    if (!floor.valid)
        return;
    std::printf("  warm, a second turn in the same process:\n");
    for (const Step step : RepeatedSteps) {
        const Spread s = f.spread(step, "warm_ms");
        const QString figure = SpreadText(s, "ms");
        if (step == Step::Harvest || step == Step::Load)
            std::printf("    %-28s %-32s %5.2f x the floor\n", stepInfo(step)->label, qPrintable(figure),
                        s.median / floor.median);
        else
            std::printf("    %-28s %s\n", stepInfo(step)->label, qPrintable(figure));
    }
}

void printParts(const SizeFigures &f)
{
    std::printf("  one harvest in parts (one fresh process): core %.1f ms, tmp.txt %.1f ms, list text %.1f ms, "
                "into the box %.1f ms\n",
                f.spread(Step::Parts, "core_ms").median, f.spread(Step::Parts, "tmp_txt_ms").median,
                f.spread(Step::Parts, "list_text_ms").median, f.spread(Step::Parts, "box_ms").median);
}

// Prints one size's figures; returns whether its targets are met.
bool printSize(const SizeFigures &f, int repetitions)
{
    std::printf("%d URLs (sitemap %.1f MB, urls.txt %.1f MB), %d fresh processes a step: median (range)\n", f.urls,
                f.sitemapMb, f.urlsFileMb, repetitions);
    printPlain(f, Step::Floor, "ms", stepInfo(Step::Floor)->label, "ms");
    bool met = printBesideFloor(f, Step::Harvest, "ms", stepInfo(Step::Harvest)->label, "ms", TargetHarvestOverFloor);
    met = printBesideFloor(f, Step::Load, "ms", stepInfo(Step::Load)->label, "ms", TargetLoadOverFloor) && met;
    printPlain(f, Step::Floor, "peak_mb", "floor peak memory", "MB");
    met = printBesideFloor(f, Step::Harvest, "peak_mb", "harvest peak memory", "MB", TargetPeakOverFloorPeak) && met;
    printPlain(f, Step::Load, "peak_mb", "project load peak memory", "MB");
    printPlain(f, Step::PingUnchanged, "ms", stepInfo(Step::PingUnchanged)->label, "ms");
    printPlain(f, Step::PingChanged, "ms", stepInfo(Step::PingChanged)->label, "ms");
    printWarm(f);
    printParts(f);
    if (!f.ok)
        std::printf("  WRONG: a step failed or the URL list did not hold the list after it\n");
    std::fflush(stdout);
    return met && f.ok;
}

bool printFirstRequestTargets(const SizeFigures &big)
{
    const Spread unchanged = big.spread(Step::PingUnchanged);
    const Spread changed = big.spread(Step::PingChanged);
    const bool unchangedMet = unchanged.valid && unchanged.median <= TargetUnchangedFirstRequestMs;
    const bool changedMet = changed.valid && changed.median <= TargetChangedFirstRequestMs;
    std::printf("Starte Ping to the first request at %d URLs: list as loaded %.3f s (target <= %.1f s: %s), "
                "changed %.3f s (target <= %.1f s: %s)\n",
                big.urls, unchanged.median / 1000, TargetUnchangedFirstRequestMs / 1000, verdict(unchangedMet),
                changed.median / 1000, TargetChangedFirstRequestMs / 1000, verdict(changedMet));
    return unchangedMet && changedMet;
}

// Growth of each step's median beside the floor's own growth.
bool printGrowth(const SizeFigures &from, const SizeFigures &to)
{
    struct Row
    {
        Step step;
        const char *name;
        const char *label;
    };
    const Row rows[] = {
            {Step::Harvest, "ms", "harvest"},
            {Step::Load, "ms", "project load"},
            {Step::PingUnchanged, "ms", "Starte Ping, list as loaded"},
            {Step::PingChanged, "ms", "Starte Ping, list changed"},
            {Step::Harvest, "peak_mb", "harvest peak memory"},
    };
    bool allMet = true;
    for (const Row &row : rows) {
        const double growth = to.spread(row.step, row.name).median / from.spread(row.step, row.name).median;
        // The floor's figures have the same names.
        const double floorGrowth = to.spread(Step::Floor, row.name).median / from.spread(Step::Floor, row.name).median;
        const bool met = growth <= TargetGrowthOverFloorGrowth * floorGrowth;
        allMet = allMet && met;
        std::printf("growth %d -> %d URLs, %-28s %6.2f x, the floor's %6.2f x: %.2f x it, target <= %.2f x: %s\n",
                    from.urls, to.urls, row.label, growth, floorGrowth, growth / floorGrowth,
                    TargetGrowthOverFloorGrowth, verdict(met));
    }
    return allMet;
}

const SizeFigures *figuresOf(const std::vector<SizeFigures> &all, int urls)
{
    const auto found = std::find_if(all.begin(), all.end(), [urls](const SizeFigures &f) { return f.urls == urls; });
    return found == all.end() ? nullptr : &*found;
}

int driverMain(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bool warm = false;
    std::vector<SizePlan> plans;
    for (int i = 1; i < argc; ++i) {
        if (WarmArgument == argv[i])
            warm = true;
        else
            plans.push_back({QByteArray(argv[i]).toInt(), RepetitionsOfNamedSize});
    }
    if (plans.empty())
        plans.assign(std::begin(Sizes), std::end(Sizes));
    FreshProcessRunner runner(ChildTimeoutMs);

    PrintMachineLine("before");
    bool allMet = true;
    std::vector<SizeFigures> all;
    for (const SizePlan &plan : plans) {
        all.push_back(measureSize(runner, plan, warm));
        allMet = printSize(all.back(), plan.repetitions) && allMet;
    }
    const SizeFigures *from = figuresOf(all, GrowthFromUrls);
    const SizeFigures *to = figuresOf(all, GrowthToUrls);
    if (to)
        allMet = printFirstRequestTargets(*to) && allMet;
    if (from && to)
        allMet = printGrowth(*from, *to) && allMet;
    PrintMachineLine("after");
    std::printf("all targets: %s\n", allMet ? "met" : "not all met");
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && OneArgument == argv[1])
        return childMain(argc, argv);
    return driverMain(argc, argv);
}
