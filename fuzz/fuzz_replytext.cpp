// The text of a ping's reply: byte 0 picks the Content-Type, the rest is the
// body. Whatever the bytes, the text is the same every time, and the rules
// that read one character a byte or UTF-8 hold for the types they cover.
#include "fuzzcheck.h"
#include "http/replytext.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace http;

namespace {

const std::array<QByteArrayView, 8> ContentTypes = {"text/xml",
                                                    "application/xml",
                                                    "application/rss+xml; q=1",
                                                    "",
                                                    "text/plain",
                                                    "text/html; charset=ISO-8859-1",
                                                    "text/xml; charset=utf-8",
                                                    "text/xml; charset=\"windows-1252\""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t pick = data[0] % ContentTypes.size();
    const QByteArrayView contentType = ContentTypes[pick];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString text = DecodeReplyText(contentType, body);
    FUZZ_CHECK(DecodeReplyText(contentType, body) == text);
    if (pick >= 3 && pick <= 5)
        FUZZ_CHECK(text == QString::fromLatin1(body));
    if (pick == 6)
        FUZZ_CHECK(text == QString::fromUtf8(body));
    if (pick == 7)
        FUZZ_CHECK(text == QString::fromLatin1(body)); // only UTF-8 is honoured by name
    return 0;
}
