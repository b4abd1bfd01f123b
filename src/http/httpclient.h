#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <memory>

class QIODevice;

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
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // One XML-RPC ping: POST of body to serviceUrl over a fresh connection,
    // HTTP/1.0, returns the reply text.
    QString PostPing(const QString &serviceUrl, const QByteArray &body);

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
    // redirect is followed and the reply body is dropped; only a failed
    // exchange throws.
    PostStatus PostForStatus(const QString &address, const QByteArray &contentType, const QByteArray &body);

    // GET of address; the body of a successful reply is written to target as
    // it arrives. Follows up to 5 redirects.
    void Get(const QString &address, QIODevice &target);

    // Waiting limits: connecting (name lookup and TLS handshake included) and
    // the longest silence while a reply is read.
    static constexpr int ConnectTimeoutMs = 15000;
    static constexpr int ReadTimeoutMs = 30000;
    static constexpr int MaxRedirects = 5;
    // A server that keeps trickling bytes just inside the read time-out must
    // not hold the window for ever: a whole ping exchange, and a whole
    // download with its redirects, end after these.
    static constexpr int MaxPingExchangeMs = 2 * 60 * 1000;
    static constexpr int MaxDownloadMs = 60 * 60 * 1000;

    // Test-only: shorter time-outs, an extra trusted authority and a smaller
    // download limit (the real one is MaxDownloadBytes).
    void setTimeoutsForTesting(int connectMs, int readMs);
    void setTotalTimeLimitsForTesting(int pingMs, int downloadMs);
    void addTrustedCertificatesForTesting(const QList<QSslCertificate> &certificates);
    void setDownloadLimitForTesting(qint64 bytes);

    // Whether a connection is kept open for the next request.
    bool hasOpenConnection() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
