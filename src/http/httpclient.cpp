#include "http/httpclient.h"

#include "common/apperror.h"

struct HttpClient::Private
{
};

HttpClient::HttpClient(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}
HttpClient::~HttpClient() = default;

QString HttpClient::PostPing(const QString &, const QByteArray &)
{
    throw AppError(QStringLiteral("Noch nicht eingebaut"));
}

void HttpClient::Get(const QString &, QIODevice &)
{
    throw AppError(QStringLiteral("Noch nicht eingebaut"));
}

void HttpClient::setTimeoutsForTesting(int, int) {}
void HttpClient::addTrustedCertificatesForTesting(const QList<QSslCertificate> &) {}
