// Cookie intake: Set-Cookie values from a server, one a line; the first
// line is the address they came from.
#include "fuzzcheck.h"
#include "http/cookiestore.h"

#include <cstddef>
#include <cstdint>

using namespace http;

namespace {

// What goes out in a request head must not end or split it (RFC 9110, 5.5).
bool safeInHead(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// Lets the check look at every stored cookie.
class InspectableStore : public CookieStore
{
public:
    using CookieStore::allCookies;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> lines = bytes.split('\n');
    const QUrl given(QString::fromUtf8(lines.takeFirst()));
    const QUrl url
            = given.isValid() && !given.host().isEmpty() ? given : QUrl(QStringLiteral("http://example.org/a/b"));

    InspectableStore store;
    store.takeIn(url, lines);
    const qsizetype count = store.count();
    FUZZ_CHECK(count <= CookieStore::MaxCookies);

    const QByteArray header = store.cookieHeader(url);
    FUZZ_CHECK(safeInHead(header));
    for (const QNetworkCookie &cookie : store.allCookies())
        FUZZ_CHECK(safeInHead(cookie.name()) && safeInHead(cookie.value()));

    // The same reply again replaces, it does not add.
    store.takeIn(url, lines);
    FUZZ_CHECK(store.count() <= count);
    return 0;
}
