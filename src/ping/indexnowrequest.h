#pragma once

#include "http/httpclient.h"

#include <QByteArray>
#include <QString>

// The two requests of an IndexNow run, through the program's one client.
namespace ping {

// A key file longer than this is no key file; it is not read further.
constexpr qint64 MaxKeyFileBytes = qint64(64) * 1024;

// One batch: the JSON body POSTed to the endpoint. Returns the reply's
// status line and code; throws AppError when the exchange fails.
http::HttpClient::PostStatus PostIndexNowBatch(http::HttpClient &client, const QString &endpoint,
                                               const QByteArray &body);

// Whether the key file at url can be fetched (GET, redirects followed) and
// holds the key. Any failure of the download counts as a missing file, but
// a stop by the user throws its AppError.
bool KeyFileServesKey(http::HttpClient &client, const QString &url, const QString &key);

} // namespace ping
