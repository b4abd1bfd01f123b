#pragma once

#include "ping/pingreply.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// IndexNow: announcing URLs to the search engines that share one open
// protocol. A batch is a JSON POST of up to MaxIndexNowBatchUrls URLs of one
// host with a key; the site proves that the key is its own by serving a text
// file that holds it. Everything here is pure; the request is sent elsewhere.
namespace ping {

// Up to this many URLs go into one POST.
constexpr qsizetype MaxIndexNowBatchUrls = 10'000;
// A key is MinIndexNowKeyLength to MaxIndexNowKeyLength characters of
// a-z, A-Z, 0-9 and "-".
constexpr qsizetype MinIndexNowKeyLength = 8;
constexpr qsizetype MaxIndexNowKeyLength = 128;
// The length of the keys that GenerateIndexNowKey() makes.
constexpr qsizetype GeneratedIndexNowKeyLength = 32;

// An IndexNow service line of the service list, taken apart.
struct IndexNowService
{
    QString endpoint; // the line without its query
    QString key; // as written, not yet checked
    QString keyLocation; // empty when not given
};

// A service line is an IndexNow service when its path ends in "/indexnow"
// and its query holds "key=<key>" (optionally "keyLocation=<url>", which may
// be percent-encoded). Every other line (an XML-RPC ping service) gives
// nothing. The key is not checked here: see CheckIndexNowKey().
std::optional<IndexNowService> ParseIndexNowService(const QString &serviceLine);

bool IsValidIndexNowKey(const QString &key);
// Throws AppError with the message for the user when the key is not valid.
void CheckIndexNowKey(const QString &key);

// A random key of GeneratedIndexNowKeyLength letters and digits from the
// system's secure random source.
QString GenerateIndexNowKey();

// The URLs of one POST: all of one host.
struct IndexNowBatch
{
    QString host; // as in the URLs, without port; empty for a line that is no absolute URL
    QString origin; // scheme, host and port of the host's first URL ("https://h", "http://h:8080")
    QStringList urls;
    qsizetype offset = 0; // how many URLs the batches before this one hold
};

// The URL list, blank lines skipped and blanks around each URL removed,
// grouped by host (and port) in the order in which the hosts first appear,
// each group in list order and split into batches of at most maxUrls.
QList<IndexNowBatch> IndexNowBatches(const QStringList &lines, qsizetype maxUrls = MaxIndexNowBatchUrls);

// The JSON body of one batch (RFC 8259), UTF-8, without blanks between the
// tokens; "keyLocation" is left out when it is empty.
QByteArray IndexNowBody(const QString &host, const QString &key, const QString &keyLocation, const QStringList &urls);

// Where the key file of a batch's host lies: the service's keyLocation when
// it has one, else "<origin>/<key>.txt", so "https://<host>/<key>.txt" for
// an https site and "http://..." when the host's URLs are http.
QString IndexNowKeyFileUrl(const IndexNowService &service, const IndexNowBatch &batch);

// Whether the downloaded key file holds the key: its text, a UTF-8 mark and
// surrounding blanks and line breaks removed, is the key.
bool KeyFileHoldsKey(const QByteArray &content, const QString &key);

// What one HTTP status of a batch's reply means.
struct IndexNowReplyMeaning
{
    PingResult outcome = PingResult::Failed; // for each URL of the batch
    QString message;
    bool endsRun = false; // the endpoint asks us to stop sending
};
IndexNowReplyMeaning IndexNowStatusMeaning(int statusCode);

// The log line of one batch: "IndexNow <host>: <n> URLs – <status line> – <message>"
// ("1 URL" for one).
QString IndexNowBatchLogLine(const QString &host, qsizetype urlCount, const QString &statusLine,
                             const QString &message);

} // namespace ping
