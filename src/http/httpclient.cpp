/*
 * Sends GET and POST requests over one connection, reused when it serves the same host, port and
 * TLS choice. A request method calls begin(), which resets deadline, cancel flag and progress,
 * then sets a scope guard so that end() runs however the method is left, even for a bad address.
 * send() picks or opens the connection, and exchange() moves bytes from it through the reply
 * reader to the sink. Cookies, settings and the previous address outlive a request.
 */
#include "http/httpclient.h"

#include "common/apperror.h"
#include "http/connection.h"
#include "http/cookiestore.h"
#include "http/requesthead.h"
#include "http/requesttarget.h"
#include "http/socketerror.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QIODevice>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace http {

namespace {

constexpr qint64 ReadChunkBytes = qint64(64) * 1024;
// An unwanted body is only read to keep the connection; past this much it
// is cheaper to drop the connection than to wait for the rest.
constexpr qint64 MaxDrainBytes = qint64(1024) * 1024;

const QByteArray UserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");
const QByteArray Identity = QByteArrayLiteral("identity");

bool hasLocation(const ReplyReader &reader)
{
    return !reader.header("Location").trimmed().isEmpty();
}

// A 2xx with a Location does not count: its body is not wanted, so Get() follows it and Post()
// throws its status line.
bool isSuccess(const ReplyReader &reader)
{
    return reader.statusCode() >= 200 && reader.statusCode() <= 299 && !hasLocation(reader);
}

bool isRedirect(const ReplyReader &reader)
{
    const int code = reader.statusCode();
    return (code >= 300 && code <= 399 && code != 304) || hasLocation(reader);
}

bool hasToken(const QByteArray &value, QByteArrayView token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool saysKeepAlive(const ReplyReader &reader)
{
    return reader.header("Connection").trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0
            || reader.header("Proxy-Connection").trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0;
}

// What one exchange of request and reply came to.
struct Outcome
{
    ReplyReader reply; // status line, headers and framing of the reply read
    bool wanted = false; // a success: its body went to the sink
    // Set only when the reply was read to its end; the other ways out leave it false, so that
    // keepOrClose() closes.
    bool keepAlive = false; // the connection may serve the next request
    // A kept connection that the server had closed meanwhile: nothing came
    // back, and the request may go once more over a new one (RFC 9112, 9.3.1).
    bool stale = false;
};

// Takes the body of a success as it comes. A null sink wants no body at all:
// the status line alone decides, and any body is drained or the connection
// dropped.
using Sink = std::function<void(const QByteArray &)>;

} // namespace

QString NotStoredText(const QString &reason)
{
    return QStringLiteral("Die empfangenen Daten können nicht gespeichert werden. %1").arg(reason);
}

struct HttpClient::Private
{
    explicit Private(HttpClientOptions o)
        : options(std::move(o))
        , connection(options.extraAuthorities)
    { }

    // Must stay declared before connection: members are initialised in this order, and
    // connection's initialiser reads extraAuthorities from here.
    HttpClientOptions options;
    Settings settings;
    QByteArray acceptEncoding; // from the first request on
    CookieStore cookies;
    QUrl previous;
    Connection connection;
    QDeadlineTimer deadline{QDeadlineTimer::Forever}; // of the request under way

    ProgressHook progressHook;
    RequestProgress progress;
    QElapsedTimer started;
    bool cancelled = false;

    void begin(bool download, const QString &address, int totalMs);
    void end();
    QByteArray head(const RequestTarget &t, QByteArrayView method, Version version, const QByteArray *body);
    Outcome exchange(const RequestTarget &t, const QByteArray &request, qint64 limit, ReplyReader::ShortBody shortBody,
                     bool reused, Version version, const Sink &sink);
    Outcome send(const RequestTarget &t, const QByteArray &request, qint64 limit, ReplyReader::ShortBody shortBody,
                 Version version, const Sink &sink);
    void keepOrClose(bool keepAlive);
};

// Clears the cancel flag, so a cancel() called between requests has no effect on the next. A
// totalMs of -1 means no overall deadline.
void HttpClient::Private::begin(bool download, const QString &address, int totalMs)
{
    acceptEncoding = Identity;
    deadline = QDeadlineTimer(totalMs);
    cancelled = false;
    progress = RequestProgress{download, address, QString(), 0, 0};
    started.start();
}

// Runs from a scope guard, also while an exception unwinds, so the hook must not throw: that would
// end the program. Its return value is not used here.
void HttpClient::Private::end()
{
    if (!progressHook)
        return;
    progress.elapsedMs = started.elapsed();
    progress.finished = true;
    progressHook(progress);
}

QByteArray HttpClient::Private::head(const RequestTarget &t, QByteArrayView method, Version version,
                                     const QByteArray *body)
{
    RequestHead h;
    h.method = method.toByteArray();
    h.target = t.target;
    h.version = version == Version::Http10 ? "HTTP/1.0" : "HTTP/1.1";
    h.fields = {{"Connection", settings.connection}, {"Content-Type", settings.contentType}};
    // Tests the pointer, not the size: an empty POST body still sends Content-Length 0, a GET
    // sends none.
    if (body)
        h.fields.append({"Content-Length", QByteArray::number(body->size())});
    h.fields += {{"Host", t.hostHeader},
                 {"Accept", settings.accept},
                 {"Accept-Encoding", acceptEncoding},
                 {"User-Agent", UserAgent},
                 {"Cookie", cookies.cookieHeader(t.url)}};
    return h.toBytes();
}

// Sends one request and reads its reply, whose body is bounded by limit. A
// wanted body goes to sink, any other is read and dropped; a failure while
// dropping one only closes the connection, so that the caller reports the
// status line.
Outcome HttpClient::Private::exchange(const RequestTarget &t, const QByteArray &request, qint64 limit,
                                      ReplyReader::ShortBody shortBody, bool reused, Version version, const Sink &sink)
{
    connection.write(request, options.readTimeoutMs);
    Outcome out{ReplyReader(limit, shortBody)};
    ReplyReader &reply = out.reply;
    QByteArray buffer;
    bool eof = false;
    bool needInput = true;
    qint64 received = 0;
    const int readMs = options.readTimeoutMs;
    // Once the head of an unwanted reply is complete, trouble with its body no longer throws: the
    // caller gets the outcome and can report the status.
    const auto verdictStands = [&] { return reply.headComplete() && !out.wanted; };
    for (;;) {
        if (needInput && buffer.isEmpty() && !eof) {
            // Waits for the shorter of the read time-out and the time left for the whole request:
            // with 30000 ms and 12000 ms left it is 12000. A deadline already passed gives 0.
            const qint64 left = deadline.isForever() ? readMs : std::max<qint64>(deadline.remainingTime(), 0);
            const int waitMs = int(std::min<qint64>(readMs, left));
            const Connection::ReadResult result = connection.read(buffer, ReadChunkBytes, waitMs);
            switch (result) {
            case Connection::ReadResult::Data:
                received += buffer.size();
                break;
            case Connection::ReadResult::TimedOut:
                connection.close();
                if (verdictStands())
                    return out;
                throw AppError(SocketErrorText(WsaTimedOut));
            case Connection::ReadResult::Closed:
            case Connection::ReadResult::Reset:
            case Connection::ReadResult::Failed:
                // Only a kept connection that gave no byte at all counts as stale. After even one
                // byte the server has begun to answer this request, so it is not sent again.
                if (reused && received == 0) {
                    out.stale = true;
                    return out;
                }
                if (result != Connection::ReadResult::Closed) {
                    if (verdictStands()) {
                        connection.close();
                        return out;
                    }
                    if (result == Connection::ReadResult::Reset) {
                        connection.close();
                        throw AppError(SocketErrorText(WsaConnectionReset));
                    }
                    throw AppError(connection.failureText());
                }
                // A close is not yet an error: for a body without a stated length it is the
                // regular end. The reader judges that in finish().
                eof = true;
                break;
            }
        }
        // Buffered bytes go in before the end is judged. finish() yields only done or failed, so
        // the loop cannot go on after a close.
        const ReplyReader::Step step = buffer.isEmpty() && eof ? reply.finish() : reply.feed(buffer);
        buffer.remove(0, step.consumed);
        // Handed on before the status is looked at, so that a body that breaks the limit still
        // delivers the bytes up to it. A null sink is not called: the reader stops at the head,
        // and an unwanted body is discarded from there on.
        const QByteArray body = reply.takeBody();
        if (!body.isEmpty()) {
            sink(body);
            progress.bytes += body.size();
        }
        switch (step.status) {
        case ReplyReader::Status::Head:
            cookies.takeIn(t.url, reply.setCookieValues());
            out.wanted = sink && isSuccess(reply);
            if (!out.wanted && reply.bodyIsCloseDelimited()) {
                connection.close(); // nothing to keep the connection for
                return out;
            }
            // A 204 has no content (RFC 9110, 15.3.5): whatever follows is dropped.
            reply.setDiscardBody(!out.wanted || reply.statusCode() == 204);
            // The next turn runs the reader without waiting for input. For Content-Length 0 the
            // reader is done already and no more bytes may come; reading first would sit out the
            // time-out.
            needInput = false;
            break;
        case ReplyReader::Status::Done:
            if (!buffer.isEmpty() || eof)
                connection.close(); // bytes behind the reply, or the server is gone
            // HTTP/1.0 keeps a connection only on request, 1.1 unless told
            // to close it (RFC 9112, 9.3).
            out.keepAlive = version == Version::Http10 ? saysKeepAlive(reply)
                                                       : !hasToken(reply.header("Connection"), "close");
            return out;
        case ReplyReader::Status::Failed:
            connection.close();
            if (verdictStands())
                return out;
            throw AppError(reply.errorText());
        case ReplyReader::Status::NeedMore:
            if (verdictStands() && reply.bodyBytes() > MaxDrainBytes) {
                connection.close();
                return out;
            }
            needInput = true;
            break;
        }
    }
}

// Repeats a stale exchange once on a new connection. Nothing came back the first time, so the sink
// has seen no bytes and the repeat cannot double them. It passes reused as false: a second close
// without an answer is then an error, not another retry.
Outcome HttpClient::Private::send(const RequestTarget &t, const QByteArray &request, qint64 limit,
                                  ReplyReader::ShortBody shortBody, Version version, const Sink &sink)
{
    progress.host = t.host;
    const bool reused = connection.serves(t.host, t.port, t.tls);
    try {
        if (!reused)
            connection.open(t.host, t.port, t.tls, options.connectTimeoutMs);
        Outcome outcome = exchange(t, request, limit, shortBody, reused, version, sink);
        if (outcome.stale) {
            connection.open(t.host, t.port, t.tls, options.connectTimeoutMs);
            outcome = exchange(t, request, limit, shortBody, false, version, sink);
        }
        return outcome;
    } catch (...) {
        connection.close(); // never reuse a connection in the middle of a reply
        throw;
    }
}

void HttpClient::Private::keepOrClose(bool keepAlive)
{
    if (!keepAlive || !connection.isOpen())
        connection.close();
}

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(std::move(options)))
{
    // The cancel flag is tested again after the progress hook because that hook may itself call
    // cancel(). Once cancelled, the hook is no longer called from here; without a hook, user input
    // stays excluded.
    d->connection.setWaitHook([this] {
        if (!d->cancelled && d->progressHook) {
            d->progress.elapsedMs = d->started.elapsed();
            const bool takeInput = d->progressHook(d->progress);
            if (!d->cancelled)
                return takeInput ? WaitPolicy::Mode::TakeInput : WaitPolicy::Mode::ExcludeInput;
        }
        return d->cancelled ? WaitPolicy::Mode::Cancel : WaitPolicy::Mode::ExcludeInput;
    });
}

HttpClient::~HttpClient() = default;

HttpClient::Settings &HttpClient::settings()
{
    return d->settings;
}

HttpClient::Reply HttpClient::Post(const QString &address, const QByteArray &body, Version version)
{
    d->begin(false, address, d->options.maxPostMs);
    const auto end = qScopeGuard([this] { d->end(); });
    const RequestTarget t = RequestTarget::of(address);
    d->previous = t.url;
    const QByteArray request = d->head(t, "POST", version, &body) + body;
    Reply reply;
    const Outcome outcome = d->send(t, request, d->options.maxPostReplyBytes, ReplyReader::ShortBody::Ends, version,
                                    [&reply](const QByteArray &bytes) { reply.body += bytes; });
    // Comes before the status check: a refused POST whose reply was read to its end can still keep
    // the connection.
    d->keepOrClose(outcome.keepAlive);
    if (!outcome.wanted)
        throw AppError(QString::fromLatin1(outcome.reply.statusLine()));
    reply.contentType = outcome.reply.header("Content-Type");
    return reply;
}

// Passes a null sink, so no reply is ever wanted: exchange() returns for any status once the head
// is complete, and a 404 comes back as a code where Post() would throw.
HttpClient::PostStatus HttpClient::PostForStatus(const QString &address, const QByteArray &contentType,
                                                 const QByteArray &body)
{
    d->begin(false, address, d->options.maxPostMs);
    const auto end = qScopeGuard([this] { d->end(); });
    const RequestTarget t = RequestTarget::of(address);
    d->previous = t.url;

    // A request kind of its own: none of the kept ping settings go out.
    RequestHead h;
    h.method = "POST";
    h.target = t.target;
    h.version = "HTTP/1.1";
    h.fields = {{"Host", t.hostHeader},
                {"Content-Type", contentType},
                {"Content-Length", QByteArray::number(body.size())},
                {"Accept-Encoding", d->acceptEncoding},
                {"User-Agent", UserAgent},
                {"Cookie", d->cookies.cookieHeader(t.url)}};
    const Outcome outcome = d->send(t, h.toBytes() + body, d->options.maxPostReplyBytes, ReplyReader::ShortBody::Ends,
                                    Version::Http11, Sink());
    d->keepOrClose(outcome.keepAlive);
    return {outcome.reply.statusCode(), QString::fromLatin1(outcome.reply.statusLine())};
}

void HttpClient::Get(const QString &address, QIODevice &target)
{
    d->begin(true, address, d->options.maxDownloadMs);
    const auto end = qScopeGuard([this] { d->end(); });
    QString text = address;
    text.replace(u'\\', u'/');
    RequestTarget t;
    // Only text with :// is taken as absolute. Otherwise, after a request for /a/b.html, the text
    // c.zip becomes /a/c.zip on the same host; without an earlier request there is no base and it
    // fails.
    if (text.contains(QLatin1String("://"))) {
        t = RequestTarget::of(text);
    } else {
        // Read like a relative link against the previous request's address.
        if (!d->previous.isValid() || d->previous.isRelative())
            throw AppError(UnknownProtocolText());
        t = RequestTarget::of(d->previous.resolved(QUrl(text, QUrl::TolerantMode)));
    }

    // A short write is a failure too, since the rest would be missing. The target is tested only
    // when body bytes arrive.
    const Sink sink = [&target](const QByteArray &bytes) {
        if (!target.isWritable())
            throw AppError(NotStoredText(QStringLiteral("Das Ziel ist nicht zum Schreiben geöffnet.")));
        if (target.write(bytes) != bytes.size())
            throw AppError(NotStoredText(target.errorString()));
    };

    // All hops share the deadline set by begin(). The sixth reply meets redirects at 5, so at most
    // six addresses are asked, and a redirect from the last fails with its status line.
    for (int redirects = 0;; ++redirects) {
        // Moves with each hop, so a later relative address resolves against where the redirects
        // led.
        d->previous = t.url;
        const QByteArray request = d->head(t, "GET", Version::Http11, nullptr);
        // A body cut short of its Content-Length fails here, where Post() accepts it; the size
        // limit starts anew for each hop.
        const Outcome outcome = d->send(t, request, d->options.maxDownloadBytes, ReplyReader::ShortBody::Fails,
                                        Version::Http11, sink);
        d->keepOrClose(outcome.keepAlive);
        if (outcome.wanted)
            return;
        const QString statusLine = QString::fromLatin1(outcome.reply.statusLine());
        if (!isRedirect(outcome.reply) || redirects >= MaxRedirects)
            throw AppError(statusLine);
        const QByteArray location = outcome.reply.header("Location").trimmed();
        if (location.isEmpty())
            throw AppError(statusLine);
        const QUrl next = t.url.resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode));
        try {
            t = RequestTarget::of(next);
        } catch (const AppError &) {
            throw AppError(statusLine); // a Location this client cannot follow
        }
    }
}

void HttpClient::setProgressHook(ProgressHook hook)
{
    d->progressHook = std::move(hook);
}

// Only sets the flag; the request ends when the connection next asks the wait hook.
void HttpClient::cancel()
{
    d->cancelled = true;
}

bool HttpClient::hasOpenConnection() const
{
    return d->connection.isOpen();
}

// Drops the connection alone: cookies, settings and the previous address stay, and the next
// request opens a new one.
void HttpClient::closeConnection()
{
    d->connection.close();
}

} // namespace http
