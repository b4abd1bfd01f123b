#pragma once

#include "http/replyreader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace http {

// What a caller may choose about the client: limits, time-outs and extra
// trusted authorities (a test's own, for example).
struct HttpClientOptions
{
    // Connecting (name lookup and TLS handshake included), and the longest
    // silence while a reply is read.
    int connectTimeoutMs = 15000;
    int readTimeoutMs = 30000;
    // A server that keeps trickling bytes just inside the read time-out must
    // not hold the window for ever: a whole POST exchange, and a whole
    // download with its redirects, end after these.
    int maxPostMs = 2 * 60 * 1000;
    int maxDownloadMs = 60 * 60 * 1000;
    qint64 maxPostReplyBytes = MaxPingReplyBytes;
    qint64 maxDownloadBytes = MaxDownloadBytes;
    QList<QSslCertificate> extraAuthorities;
};

// The error of a download whose bytes cannot be written; reason is the
// system's description of the cause.
QString NotStoredText(const QString &reason);

// What a request under way has done so far, for a progress display.
struct RequestProgress
{
    bool download = false; // else a POST
    QString address; // as the caller gave it
    QString host;
    qint64 bytes = 0; // body bytes received
    qint64 elapsedMs = 0;
    bool finished = false; // the last call for this request
};

// The program's one HTTP client (the window's IdHTTP1). It keeps, for the
// program's life: the request settings last set, the Accept-Encoding value
// from the first request on, at most one open connection, the in-memory cookie
// store and the previous request's address. A request blocks its caller in a
// local event loop that excludes user input, so the window still repaints.
// Every failure throws AppError with the German/Winsock-style message text.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;

    // Request settings kept from one request to the next; an empty one is not sent.
    struct Settings
    {
        QByteArray accept = QByteArrayLiteral("text/html, */*");
        QByteArray contentType;
        QByteArray connection;
    };
    enum class Version { Http10, Http11 };
    struct Reply
    {
        QByteArray contentType;
        QByteArray body; // empty for a 204
    };

    explicit HttpClient(HttpClientOptions options = {}, QObject *parent = nullptr);
    ~HttpClient() override;

    Settings &settings();

    // The answer to a POST that is judged by its status alone.
    struct PostStatus
    {
        int code = 0;
        QString statusLine; // as received, e.g. "HTTP/1.1 202 Accepted"
    };

    // POST of body with the given Content-Type to address over HTTP/1.1, on
    // the kept connection when it serves. The kept request settings of the
    // ping (Accept, Content-Type, Connection) do not go out; cookies and
    // time-outs are those of every request. Any status is returned, no
    // redirect is followed and the reply body is dropped: once the status
    // line is in it decides, whatever the body does after it (too long, cut
    // or stalled; the connection is then not kept). Only an exchange that
    // fails before the whole head is in throws.
    PostStatus PostForStatus(const QString &address, const QByteArray &contentType, const QByteArray &body);

    // GET of address; the body of a successful reply is written to target as
    // it arrives. Follows up to MaxRedirects redirects.
    void Get(const QString &address, QIODevice &target);

    // POST of body to address; redirects are not followed. With HTTP/1.0 the
    // connection is kept only when the reply asks for keep-alive. A reply cut
    // short of its Content-Length ends where the connection closed; a
    // download so cut fails.
    Reply Post(const QString &address, const QByteArray &body, Version version = Version::Http11);

    // Called about every 100 ms while a request is under way, and once at
    // its end (finished set). Returns true while the caller guards its
    // window with a dialog that alone takes input, so that the request may
    // take user input (for that dialog only); otherwise user input waits
    // until it is over.
    using ProgressHook = std::function<bool(const RequestProgress &)>;
    void setProgressHook(ProgressHook hook);
    // The request under way ends with the error "Abgebrochen.".
    void cancel();

    bool hasOpenConnection() const;
    void closeConnection();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace http
