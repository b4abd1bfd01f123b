#include "ping/indexnowrequest.h"

#include "common/apperror.h"
#include "ping/indexnow.h"

#include <QBuffer>

namespace ping {

namespace {

// Collects a download up to a limit; a longer one fails its write.
class BoundedBuffer : public QBuffer
{
public:
    explicit BoundedBuffer(qint64 limit)
        : m_limit(limit)
    { }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (size() + length > m_limit)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_limit;
};

} // namespace

http::HttpClient::PostStatus PostIndexNowBatch(http::HttpClient &client, const QString &endpoint,
                                               const QByteArray &body)
{
    return client.PostForStatus(endpoint, QByteArrayLiteral("application/json; charset=utf-8"), body);
}

bool KeyFileServesKey(http::HttpClient &client, const QString &url, const QString &key)
{
    BoundedBuffer file(MaxKeyFileBytes);
    file.open(QIODevice::WriteOnly);
    try {
        client.Get(url, file);
    } catch (const AppError &e) {
        // The user stopped it: that says nothing about the file.
        if (e.kind() == AppError::Kind::Cancelled)
            throw;
        return false;
    }
    return KeyFileHoldsKey(file.data(), key);
}

} // namespace ping
