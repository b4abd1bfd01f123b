// The core harvest beside peers that extract the same entries from the same
// bytes, each figure from a fresh process of its own ("bench_expat --one
// PEER FILE"), so every peer pays for fresh memory as a user's first click
// does. Files, made in a temporary folder:
// - the pretty-printed sitemap of 1,000,000 URLs (about 174 MB: <url> with
//   <loc>, <lastmod>, <changefreq> and <priority> on lines of their own);
// - the same layout with 50,000 URLs of a query-string site, "&amp;" in
//   every address.
// Peers, every <loc> entry copied into a string of its own:
// - core: sitemap::HarvestSitemapBytes, its entries (decoded, trimmed,
//   resolved) into the list's LF-separated text, and the split text beside
//   them;
// - expat: a namespace-aware expat parser fed the bytes in pieces of 64 KiB,
//   each sitemap <loc> (references decoded, trimmed) into a std::string, or
//   converted into a QString; and for comparison one without namespaces
//   that takes every <loc> into a std::string, the least an XML parser does;
// - memmem: a loop that finds "<loc>" and "</loc>" and copies what stands
//   between, decoding nothing, into a std::string or a QString.
// The read of the file (workspace::ReadFileBytes) is timed apart; the
// figures are of the extraction from the bytes, the entries made and let go.
// Targets: the core at most 1.0 x expat on the million-URL file, at most
// 1.5 x the memmem loop on the "&amp;" file.

#include "common/apperror.h"
#include "sitemap/harvest.h"
#include "workspace/linelistfile.h"

#include "measure/freshprocessrunner.h"
#include "measure/machineline.h"
#include "measure/peakprobe.h"
#include "measure/spread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Peer {
    Core,
    Expat,
    ExpatQString,
    ExpatPlain,
    Memmem,
    MemmemQString,
};

struct PeerInfo
{
    Peer peer;
    const char *argument; // its name on the command line
    const char *label; // its name in the figures
};
constexpr PeerInfo Peers[] = {
        {Peer::Core, "core", "core harvest (QString)"},
        {Peer::Expat, "expat", "expat (std::string)"},
        {Peer::ExpatQString, "expat-qstring", "expat (QString)"},
        {Peer::ExpatPlain, "expat-plain", "expat, no namespaces"},
        {Peer::Memmem, "memmem", "memmem loop (std::string)"},
        {Peer::MemmemQString, "memmem-qstring", "memmem loop (QString)"},
};

struct Document
{
    const char *fileName;
    const char *label;
    int urls;
    bool query; // "&amp;" in every address
    int repetitions; // fresh processes for each peer
};
constexpr Document BigDocument = {"sitemap-million.xml", "pretty-printed, 1,000,000 URLs", 1'000'000, false, 3};
constexpr Document QueryDocument = {"sitemap-query.xml", "\"&amp;\" in every address, 50,000 URLs", 50'000, true, 5};

constexpr double TargetCoreOverExpat = 1.0;
constexpr double TargetCoreOverMemmem = 1.5;
constexpr int ChildTimeoutMs = 300'000;
// Written in pieces of about this size, so the generator holds no whole file.
constexpr qsizetype WritePieceBytes = qsizetype(4) * 1024 * 1024;

const QByteArray OneArgument = "--one";
constexpr qsizetype ExpatPieceBytes = qsizetype(64) * 1024;
// expat's name of a namespaced element: the namespace, this, the local name.
constexpr char NamespaceSeparator = ' ';
constexpr std::string_view SitemapLoc = "http://www.sitemaps.org/schemas/sitemap/0.9 loc";
constexpr std::string_view PlainLoc = "loc";
constexpr std::string_view LocOpen = "<loc>";
constexpr std::string_view LocClose = "</loc>";

const PeerInfo &peerInfo(Peer peer)
{
    for (const PeerInfo &info : Peers) {
        if (info.peer == peer)
            return info;
    }
    return Peers[0];
}

std::optional<Peer> peerNamed(const QByteArray &argument)
{
    for (const PeerInfo &info : Peers) {
        if (argument == info.argument)
            return info.peer;
    }
    return std::nullopt;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// ---- the peers ----

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view Blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

void addEntry(std::vector<std::string> &entries, std::string_view entry)
{
    entries.emplace_back(entry);
}

void addEntry(QStringList &entries, std::string_view entry)
{
    entries.append(QString::fromUtf8(entry.data(), qsizetype(entry.size())));
}

template<class Entries>
struct LocCollector
{
    Entries entries;
    std::string_view locName; // SitemapLoc or, without namespaces, PlainLoc
    std::string text; // of the <loc> being read
    bool inLoc = false;
};

template<class Entries>
void XMLCALL startElement(void *data, const XML_Char *name, const XML_Char ** /*attributes*/)
{
    auto *collector = static_cast<LocCollector<Entries> *>(data);
    if (name == collector->locName) {
        collector->inLoc = true;
        collector->text.clear();
    }
}

template<class Entries>
void XMLCALL endElement(void *data, const XML_Char *name)
{
    auto *collector = static_cast<LocCollector<Entries> *>(data);
    if (collector->inLoc && name == collector->locName) {
        collector->inLoc = false;
        const std::string_view entry = trimmed(collector->text);
        if (!entry.empty())
            addEntry(collector->entries, entry);
    }
}

// expat hands the text in pieces: around each reference, at line breaks.
template<class Entries>
void XMLCALL characterData(void *data, const XML_Char *text, int length)
{
    auto *collector = static_cast<LocCollector<Entries> *>(data);
    if (collector->inLoc)
        collector->text.append(text, size_t(length));
}

// The entries expat finds, or -1 when the document is not well-formed.
template<class Entries>
qsizetype expatEntries(const QByteArray &bytes, bool namespaces = true)
{
    LocCollector<Entries> collector;
    collector.locName = namespaces ? SitemapLoc : PlainLoc;
    XML_Parser parser = namespaces ? XML_ParserCreateNS(nullptr, NamespaceSeparator) : XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &collector);
    XML_SetElementHandler(parser, &startElement<Entries>, &endElement<Entries>);
    XML_SetCharacterDataHandler(parser, &characterData<Entries>);
    // In pieces, as expat is fed from a file: XML_Parse copies what it is
    // given into a buffer of its own first.
    bool parsed = true;
    for (qsizetype at = 0; parsed && at < bytes.size(); at += ExpatPieceBytes) {
        const qsizetype length = std::min(ExpatPieceBytes, bytes.size() - at);
        const bool last = at + length == bytes.size();
        parsed = XML_Parse(parser, bytes.constData() + at, int(length), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    }
    if (!parsed)
        std::fprintf(stderr, "expat: %s at line %lu\n", XML_ErrorString(XML_GetErrorCode(parser)),
                     XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return parsed ? qsizetype(collector.entries.size()) : -1;
}

template<class Entries>
qsizetype memmemEntries(const QByteArray &bytes)
{
    Entries entries;
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    while (const auto *open = static_cast<const char *>(memmem(at, size_t(end - at), LocOpen.data(), LocOpen.size()))) {
        const char *from = open + LocOpen.size();
        const auto *close
                = static_cast<const char *>(memmem(from, size_t(end - from), LocClose.data(), LocClose.size()));
        if (!close)
            break;
        addEntry(entries, std::string_view(from, size_t(close - from)));
        at = close + LocClose.size();
    }
    return qsizetype(entries.size());
}

qsizetype coreEntries(const QByteArray &bytes, const QString &name)
{
    return sitemap::HarvestSitemapBytes(bytes, name).pages.count;
}

qsizetype peerEntries(Peer peer, const QByteArray &bytes, const QString &name)
{
    switch (peer) {
    case Peer::Core:
        return coreEntries(bytes, name);
    case Peer::Expat:
        return expatEntries<std::vector<std::string>>(bytes);
    case Peer::ExpatQString:
        return expatEntries<QStringList>(bytes);
    case Peer::ExpatPlain:
        return expatEntries<std::vector<std::string>>(bytes, false);
    case Peer::Memmem:
        return memmemEntries<std::vector<std::string>>(bytes);
    case Peer::MemmemQString:
        return memmemEntries<QStringList>(bytes);
    }
    return -1;
}

// "--one PEER FILE": reads the file, then times the peer on its bytes.
int childMain(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    const std::optional<Peer> peer = argc >= 4 ? peerNamed(argv[2]) : std::nullopt;
    if (!peer) {
        std::fprintf(stderr, "usage: bench_expat --one PEER FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[3]);
    FreshValues values;
    try {
        QElapsedTimer timer;
        timer.start();
        const QByteArray bytes = workspace::ReadFileBytes(path);
        values["read_ms"] = msSince(timer);
        const PeakProbe probe;
        timer.start();
        values["entries"] = double(peerEntries(*peer, bytes, path));
        values["ms"] = msSince(timer);
        values["peak_mb"] = probe.aboveMb();
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    PrintFreshValues(values);
    return 0;
}

// ---- the driver ----

QByteArray entryBlock(const Document &document, int i)
{
    const QByteArray section = QByteArray::number(i % 97);
    const QByteArray page = QByteArray::number(i);
    const QByteArray address = document.query
            ? "https://www.example.org/index.php?section=" + section + "&amp;page=" + page
            : "https://www.example.org/section-" + section + "/page-" + page + ".html";
    return "  <url>\n    <loc>" + address
            + "</loc>\n    <lastmod>2024-01-15</lastmod>\n    <changefreq>weekly</changefreq>\n"
              "    <priority>0.8</priority>\n  </url>\n";
}

// Returns the file's size, or -1 when it cannot be written.
qint64 writeDocument(const Document &document, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray piece = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (int i = 0; i < document.urls; ++i) {
        piece += entryBlock(document, i);
        if (piece.size() >= WritePieceBytes) {
            file.write(piece);
            piece.clear();
        }
    }
    piece += "</urlset>\n";
    file.write(piece);
    file.close();
    return file.error() == QFileDevice::NoError ? file.size() : -1;
}

struct PeerFigures
{
    std::vector<double> ms;
    std::vector<double> readMs;
    std::vector<double> peakMb;
    bool entriesOk = true;
};

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// The ratio of the core's median to the peer's, with its target.
bool printRatio(const std::vector<PeerFigures> &figures, Peer peer, double target)
{
    const Spread core = SpreadOf(figures[size_t(Peer::Core)].ms);
    const Spread other = SpreadOf(figures[size_t(peer)].ms);
    const double ratio = core.median / other.median;
    const bool met = core.valid && other.valid && ratio <= target;
    std::printf("  core / %-28s %5.2f x   target <= %.1f x: %s\n", peerInfo(peer).label, ratio, target, verdict(met));
    return met;
}

// Every peer on one document, in turns, so a drift of the machine's speed
// touches every peer alike.
std::vector<PeerFigures> measureDocument(FreshProcessRunner &runner, const Document &document, const QString &path)
{
    std::vector<PeerFigures> figures(std::size(Peers));
    for (int repetition = 0; repetition < document.repetitions; ++repetition) {
        for (const PeerInfo &info : Peers) {
            const FreshValues values
                    = runner.run({QString::fromLatin1(OneArgument), QString::fromLatin1(info.argument), path});
            PeerFigures &f = figures[size_t(info.peer)];
            f.ms.push_back(values.value("ms", -1));
            f.readMs.push_back(values.value("read_ms", -1));
            f.peakMb.push_back(values.value("peak_mb", -1));
            f.entriesOk = f.entriesOk && values.value("entries") == document.urls;
        }
    }
    return figures;
}

// Prints each peer's figures; returns whether all found every entry.
bool printDocument(const Document &document, double fileMb, const std::vector<PeerFigures> &figures)
{
    std::printf("%s (%.1f MB), %d fresh processes a peer: median (range)\n", document.label, fileMb,
                document.repetitions);
    bool entriesOk = true;
    for (const PeerInfo &info : Peers) {
        const PeerFigures &f = figures[size_t(info.peer)];
        std::printf("  %-28s %-30s peak %-28s read %s%s\n", info.label, qPrintable(SpreadText(SpreadOf(f.ms), "ms")),
                    qPrintable(SpreadText(SpreadOf(f.peakMb), "MB")), qPrintable(SpreadText(SpreadOf(f.readMs), "ms")),
                    f.entriesOk ? "" : "   WRONG entry count");
        entriesOk = entriesOk && f.entriesOk;
    }
    return entriesOk;
}

int driverMain(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    FreshProcessRunner runner(ChildTimeoutMs);
    PrintMachineLine("before");
    bool allMet = true;
    for (const Document &document : {BigDocument, QueryDocument}) {
        const QString path = dir.filePath(QString::fromLatin1(document.fileName));
        const qint64 size = writeDocument(document, path);
        if (size < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        const std::vector<PeerFigures> figures = measureDocument(runner, document, path);
        allMet = printDocument(document, double(size) / (1024.0 * 1024.0), figures) && allMet;
        if (document.query) {
            allMet = printRatio(figures, Peer::Memmem, TargetCoreOverMemmem) && allMet;
            allMet = printRatio(figures, Peer::MemmemQString, TargetCoreOverMemmem) && allMet;
        } else {
            allMet = printRatio(figures, Peer::Expat, TargetCoreOverExpat) && allMet;
            allMet = printRatio(figures, Peer::ExpatQString, TargetCoreOverExpat) && allMet;
            allMet = printRatio(figures, Peer::ExpatPlain, TargetCoreOverExpat) && allMet;
        }
        std::fflush(stdout);
        QFile::remove(path);
    }
    PrintMachineLine("after");
    std::printf("all targets: %s\n", allMet ? "met" : "not all met");
    return allMet ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && OneArgument == argv[1])
        return childMain(argc, argv);
    return driverMain(argc, argv);
}
