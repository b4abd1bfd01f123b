#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include "common/limits.h"

namespace http {

// Limits against hostile servers.
inline constexpr qsizetype MaxHeadBytes = qsizetype(64) * 1024; // all header blocks of one reply together
inline constexpr qsizetype MaxChunkLineBytes = qsizetype(4) * 1024; // one chunk-size line (with extensions)
inline constexpr qint64 MaxPingReplyBytes = qint64(8) * 1024 * 1024;

// Incremental reader of one HTTP/1.x reply (RFC 9112), without any socket:
// bytes go in through feed(), the end of the connection through finish().
// It never keeps more than one line of input (bounded by the limits above)
// plus the body bytes of the last call, which takeBody() hands out.
class ReplyReader
{
public:
    enum class Status {
        NeedMore, // every byte given was taken; feed more or finish()
        Head, // the final header block is in; judge it, then feed on
        Done, // the reply is complete; bytes behind `consumed` are not its own
        Failed // errorText() says why
    };
    struct Step
    {
        Status status = Status::NeedMore;
        qsizetype consumed = 0;
    };
    using Header = QPair<QByteArray, QByteArray>;

    // What a close before the whole Content-Length means.
    enum class ShortBody {
        Fails, // a cut reply
        Ends // the body ends there, without an error
    };

    explicit ReplyReader(qint64 bodyLimit, ShortBody shortBody = ShortBody::Fails);

    Step feed(QByteArrayView data);
    // The connection has ended: Done where the framing allows it, else Failed.
    Step finish();

    // After Head: true drops the body (still read, still bounded).
    void setDiscardBody(bool discard) { m_discard = discard; }
    // Body bytes decoded since the last call (none while discarding).
    QByteArray takeBody();

    bool headComplete() const { return m_headDone; }
    const QByteArray &statusLine() const { return m_statusLine; }
    int statusCode() const { return m_statusCode; }
    // Headers of the final block, names as received.
    const QList<Header> &headers() const { return m_headers; }
    // First value of the named header (name without regard to case), or a null array.
    QByteArray header(QByteArrayView name) const;
    // Set-Cookie and Set-Cookie2 values of every header block read, 100 included.
    const QList<QByteArray> &setCookieValues() const { return m_setCookies; }
    // The body runs to the end of the connection (no length, not chunked).
    bool bodyIsCloseDelimited() const { return m_state == State::BodyClose; }
    qint64 bodyBytes() const { return m_bodyBytes; }
    const QString &errorText() const { return m_error; }

private:
    enum class State {
        StatusLine,
        Headers,
        BodyLength,
        BodyClose,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Done,
        Failed
    };

    Step fail(const QString &text, qsizetype consumed);
    bool takeLine(QByteArrayView data, qsizetype &pos, qsizetype limit, QByteArray &line, bool &tooLong);
    bool handleStatusLine(const QByteArray &line);
    void handleHeaderLine(const QByteArray &line);
    void startBody();
    bool addBody(QByteArrayView bytes);

    qint64 m_bodyLimit;
    ShortBody m_shortBody;
    State m_state = State::StatusLine;
    bool m_discard = false;
    bool m_headDone = false;
    QByteArray m_line; // the part of a line seen so far
    qsizetype m_headBytes = 0;
    QByteArray m_statusLine;
    int m_statusCode = -1;
    QList<Header> m_headers;
    QList<QByteArray> m_setCookies;
    qint64 m_remaining = 0; // of Content-Length or of the current chunk
    qint64 m_bodyBytes = 0;
    QByteArray m_body;
    QString m_error;
};

// "12 MB"-style text of a byte count for messages.
QString ByteLimitText(qint64 bytes);

} // namespace http
