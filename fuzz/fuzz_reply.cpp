// HTTP reply reader: any bytes from a server, cut into pieces at random.
// Byte 0 picks the piece size and whether the body is dropped, byte 1 the
// body limit; the rest is what the server sends.
#include "fuzzcheck.h"
#include "http/replyreader.h"

#include <cstddef>
#include <cstdint>

using namespace http;

namespace {

struct Outcome
{
    ReplyReader::Status status = ReplyReader::Status::NeedMore;
    int statusCode = -1;
    QList<ReplyReader::Header> headers;
    QList<QByteArray> cookies;
    QByteArray body;
    QString error;
    qsizetype consumed = 0; // input the reply took, up to Done or Failed
};

// Feeds data in pieces of at most `piece` bytes, as a socket would deliver
// them, and checks what every single step promises.
Outcome readReply(QByteArrayView data, qsizetype piece, qint64 limit, bool discard)
{
    ReplyReader reader(limit);
    Outcome out;
    qsizetype pos = 0;
    bool ended = false;
    while (!ended) {
        const bool atEnd = pos == data.size();
        const QByteArrayView chunk = data.sliced(pos, qMin(piece, data.size() - pos));
        const ReplyReader::Step step = atEnd ? reader.finish() : reader.feed(chunk);
        FUZZ_CHECK(step.consumed >= 0 && step.consumed <= chunk.size());
        if (step.status == ReplyReader::Status::NeedMore)
            FUZZ_CHECK(step.consumed == chunk.size());
        if (step.status == ReplyReader::Status::Head) {
            FUZZ_CHECK(reader.headComplete());
            reader.setDiscardBody(discard);
        }
        pos += step.consumed;
        out.body += reader.takeBody();
        FUZZ_CHECK(out.body.size() <= pos); // never more body than was given
        out.status = step.status;
        ended = atEnd || step.status == ReplyReader::Status::Done || step.status == ReplyReader::Status::Failed;
    }
    out.consumed = pos;
    out.statusCode = reader.statusCode();
    out.headers = reader.headers();
    out.cookies = reader.setCookieValues();
    out.error = reader.errorText();

    FUZZ_CHECK(reader.bodyBytes() <= limit);
    FUZZ_CHECK(out.statusCode >= -1);
    FUZZ_CHECK((out.status == ReplyReader::Status::Failed) == !out.error.isEmpty());
    if (out.status != ReplyReader::Status::Failed && !discard)
        FUZZ_CHECK(out.body.size() == reader.bodyBytes());
    if (discard)
        FUZZ_CHECK(out.body.isEmpty());
    // The head is bounded: every header line costs at least "n:" and a LF.
    qsizetype headSize = reader.statusLine().size();
    for (const ReplyReader::Header &h : std::as_const(out.headers))
        headSize += h.first.size() + h.second.size() + 2;
    FUZZ_CHECK(headSize <= MaxHeadBytes);
    qsizetype cookieSize = 0;
    for (const QByteArray &c : std::as_const(out.cookies))
        cookieSize += c.size();
    FUZZ_CHECK(cookieSize <= MaxHeadBytes);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool discard = data[0] & 1;
    const qsizetype piece = 1 + (data[0] >> 1);
    const qint64 limit = qint64(1) << (data[1] % 24);
    const QByteArrayView server(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    const Outcome pieces = readReply(server, piece, limit, discard);
    const Outcome whole = readReply(server, server.size() + 1, limit, discard);
    // How the bytes happen to arrive must not change the reply.
    FUZZ_CHECK(pieces.status == whole.status);
    FUZZ_CHECK(pieces.statusCode == whole.statusCode);
    FUZZ_CHECK(pieces.headers == whole.headers);
    FUZZ_CHECK(pieces.cookies == whole.cookies);
    FUZZ_CHECK(pieces.error == whole.error);
    if (whole.status != ReplyReader::Status::Failed) {
        FUZZ_CHECK(pieces.body == whole.body);
        FUZZ_CHECK(pieces.consumed == whole.consumed);
    }
    return 0;
}
