// IndexNow service line and key file: a line of "support/pings.txt" and the
// bytes a site serves as its key file. The input's first line is the
// service line, the rest the key file.
#include "fuzzcheck.h"
#include "ping/indexnow.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace ping;

namespace {

std::optional<IndexNowService> parse(const QString &line)
{
    try {
        return ParseIndexNowService(line);
    } catch (...) {
        FUZZ_CHECK(!"ParseIndexNowService threw");
    }
    return std::nullopt;
}

bool same(const std::optional<IndexNowService> &a, const std::optional<IndexNowService> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->endpoint == b->endpoint && a->key == b->key && a->keyLocation == b->keyLocation;
}

void checkService(const QString &line)
{
    const std::optional<IndexNowService> service = parse(line);
    FUZZ_CHECK(same(parse(line), service));
    if (!service)
        return;
    // The endpoint is an absolute http(s) address of an IndexNow path,
    // without the query that held the key.
    const QUrl endpoint(service->endpoint, QUrl::StrictMode);
    FUZZ_CHECK(endpoint.isValid());
    FUZZ_CHECK(endpoint.scheme() == QStringLiteral("http") || endpoint.scheme() == QStringLiteral("https"));
    FUZZ_CHECK(!endpoint.host().isEmpty());
    FUZZ_CHECK(!endpoint.hasQuery() && !endpoint.hasFragment());
    FUZZ_CHECK(endpoint.path().endsWith(QStringLiteral("/indexnow")));
    // The line the program writes for a key reads back as that endpoint and key.
    if (IsValidIndexNowKey(service->key)) {
        const std::optional<IndexNowService> written
                = parse(service->endpoint + QStringLiteral("?key=") + service->key);
        FUZZ_CHECK(same(written, IndexNowService{service->endpoint, service->key, QString()}));
    }
}

void checkKeyFile(const QByteArray &content, const QString &key)
{
    const bool holds = KeyFileHoldsKey(content, key);
    FUZZ_CHECK(KeyFileHoldsKey(content, key) == holds);
    if (holds) {
        FUZZ_CHECK(!key.isEmpty());
        if (content.isValidUtf8())
            FUZZ_CHECK(content.contains(key.toUtf8()));
    }
    // A file of the key alone, with a mark and line breaks around it, holds
    // it; one more character does not.
    const QByteArray bytes = key.toUtf8();
    if (key.isEmpty() || key != key.trimmed() || QString::fromUtf8(bytes) != key)
        return;
    FUZZ_CHECK(KeyFileHoldsKey(bytes, key));
    FUZZ_CHECK(KeyFileHoldsKey("\xEF\xBB\xBF" + bytes + "\r\n", key));
    FUZZ_CHECK(KeyFileHoldsKey(" \n" + bytes + "\n\n", key));
    FUZZ_CHECK(!KeyFileHoldsKey(bytes + "x", key));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QString line = QString::fromUtf8(lineEnd < 0 ? input : input.first(lineEnd));
    const QByteArray content = lineEnd < 0 ? QByteArray() : input.sliced(lineEnd + 1).toByteArray();

    checkService(line);
    // The key file is checked against the key the service names, or else
    // against the line as a key.
    const std::optional<IndexNowService> service = parse(line);
    checkKeyFile(content, service ? service->key : line);
    return 0;
}
