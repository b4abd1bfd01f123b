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

    // GET of address; the body of a successful reply is written to target as
    // it arrives. Follows up to 5 redirects.
    void Get(const QString &address, QIODevice &target);

    // Test-only: shorter time-outs and an extra trusted authority.
    void setTimeoutsForTesting(int connectMs, int readMs);
    void addTrustedCertificatesForTesting(const QList<QSslCertificate> &certificates);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
