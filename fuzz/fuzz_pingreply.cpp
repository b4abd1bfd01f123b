// XML-RPC reply reader: any text a ping service answers with.
#include "fuzzcheck.h"
#include "ping/pingreply.h"

#include <cstddef>
#include <cstdint>

using namespace ping;

namespace {

PingOutcome read(const QString &text)
{
    try {
        return ReadPingReply(text);
    } catch (...) {
        FUZZ_CHECK(!"ReadPingReply threw"); // a reply is read, never thrown at the run
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const PingOutcome outcome = read(text);

    // An answer came, so it was taken or refused; failing is the request's.
    FUZZ_CHECK(outcome.result == PingResult::Accepted || outcome.result == PingResult::Refused);
    FUZZ_CHECK(read(text) == outcome);
    // Blanks and line breaks in front of the declaration change nothing.
    FUZZ_CHECK(read(QStringLiteral("\r\n \t") + text) == outcome);
    // Without its root element the text is no method response at all.
    if (!text.contains(QStringLiteral("methodResponse")))
        FUZZ_CHECK(outcome == (PingOutcome{PingResult::Refused, NotXmlRpcMessage}));
    // The message is made of texts of the reply (a fault's string and code
    // stand apart, with " (" and ")" added); entities never expand.
    if (outcome.message != NotXmlRpcMessage)
        FUZZ_CHECK(outcome.message.size() <= text.size() + 3);
    return 0;
}
