/*
 * Turns IndexNow service lines and URL lists into the parts of a POST, and judges what comes back.
 * ParseIndexNowService splits a line into endpoint, key and key location but leaves the key
 * unchecked, so CheckIndexNowKey has to run before the key is used. IndexNowBatches groups the
 * URLs, and each batch then supplies the host and URLs for IndexNowBody and the origin for
 * IndexNowKeyFileUrl. KeyFileHoldsKey and IndexNowStatusMeaning interpret the downloaded key file
 * and the HTTP status. The functions share no mutable state.
 */
#include "ping/indexnow.h"

#include "common/apperror.h"

#include <QHash>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

constexpr QLatin1StringView EndpointPathEnd("/indexnow");
constexpr QLatin1StringView KeyFileSuffix(".txt");
constexpr QLatin1StringView GeneratedKeyAlphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

bool isHttpUrl(const QUrl &url)
{
    return (url.scheme() == "http"_L1 || url.scheme() == "https"_L1) && !url.host().isEmpty();
}

// A JSON string (RFC 8259, 7): quotation mark, reverse solidus and the
// control characters escaped, everything else as UTF-8.
void appendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    // Works on UTF-8 bytes, not characters: every byte of a multi-byte sequence is 0x80 or above,
    // so none can be mistaken for a quote, backslash or control character.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += Hex[(c >> 4) & 0xF];
                out += Hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

std::optional<IndexNowService> ParseIndexNowService(const QString &serviceLine)
{
    const QUrl url(serviceLine.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !isHttpUrl(url) || !url.path().endsWith(EndpointPathEnd))
        return std::nullopt;
    const QUrlQuery query(url);
    IndexNowService service;
    service.endpoint = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    // Decoding happens after the query is split, so a keyLocation with its own "&" must carry it
    // as %26. An absent parameter gives an empty string; an empty key later fails the length
    // check.
    service.key = query.queryItemValue(u"key"_s, QUrl::FullyDecoded);
    service.keyLocation = query.queryItemValue(u"keyLocation"_s, QUrl::FullyDecoded);
    return service;
}

bool IsValidIndexNowKey(const QString &key)
{
    if (key.size() < MinIndexNowKeyLength || key.size() > MaxIndexNowKeyLength)
        return false;
    // Compares with ASCII ranges because QChar's letter test would also let through "ä".
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

void CheckIndexNowKey(const QString &key)
{
    if (!IsValidIndexNowKey(key))
        throw AppError(u"IndexNow-Schlüssel ungültig: 8 bis 128 Zeichen aus a-z, A-Z, 0-9 und -"_s);
}

QString GenerateIndexNowKey()
{
    QString key;
    key.reserve(GeneratedIndexNowKeyLength);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded() excludes its upper limit, so the index stays within the alphabet. That alphabet is
    // a subset of the valid key characters.
    for (qsizetype i = 0; i < GeneratedIndexNowKeyLength; ++i)
        key += QChar(GeneratedKeyAlphabet.at(random->bounded(int(GeneratedKeyAlphabet.size()))));
    return key;
}

QList<IndexNowBatch> IndexNowBatches(const QStringList &lines, qsizetype maxUrls)
{
    // One group per host and port; lines that are no absolute http(s) URL
    // share the group with the empty host.
    QList<IndexNowBatch> groups;
    // Holds positions in groups, not pointers, since appending may move the elements.
    QHash<QString, qsizetype> groupOf;
    for (const QString &line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        const QUrl url(text);
        const bool absolute = isHttpUrl(url);
        const QString groupKey = absolute ? url.host() + u':' + QString::number(url.port()) : QString();
        auto found = groupOf.constFind(groupKey);
        if (found == groupOf.cend()) {
            IndexNowBatch group;
            if (absolute) {
                group.host = url.host();
                group.origin = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                            | QUrl::RemoveFragment)
                                       .toString(QUrl::FullyEncoded);
            }
            // Must precede the append: the size before it is the new group's index.
            found = groupOf.insert(groupKey, groups.size());
            groups.append(group);
        }
        groups[*found].urls.append(text);
    }

    QList<IndexNowBatch> batches;
    qsizetype offset = 0;
    for (const IndexNowBatch &group : std::as_const(groups)) {
        // maxUrls must be positive, or the loop never advances. With 25,000 URLs and a limit of
        // 10,000, the batches hold 10,000, 10,000 and 5,000, at offsets 0, 10,000 and 20,000 if
        // this group is first.
        for (qsizetype from = 0; from < group.urls.size(); from += maxUrls) {
            IndexNowBatch batch;
            batch.host = group.host;
            batch.origin = group.origin;
            batch.urls = group.urls.mid(from, maxUrls);
            // Counts in grouped order, not input order: for hosts A, B, A the batch of B has
            // offset 2.
            batch.offset = offset;
            offset += batch.urls.size();
            batches.append(batch);
        }
    }
    return batches;
}

QByteArray IndexNowBody(const QString &host, const QString &key, const QString &keyLocation, const QStringList &urls)
{
    QByteArray body = "{\"host\":";
    appendJsonString(body, host);
    body += ",\"key\":";
    appendJsonString(body, key);
    if (!keyLocation.isEmpty()) {
        body += ",\"keyLocation\":";
        appendJsonString(body, keyLocation);
    }
    body += ",\"urlList\":[";
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (i > 0)
            body += ',';
        appendJsonString(body, urls.at(i));
    }
    body += "]}";
    return body;
}

QString IndexNowKeyFileUrl(const IndexNowService &service, const IndexNowBatch &batch)
{
    if (!service.keyLocation.isEmpty())
        return service.keyLocation;
    // The origin is scheme, host and port of the host's first URL, so an
    // http site gets an http address and a site on its own port keeps it.
    return batch.origin + u'/' + service.key + KeyFileSuffix;
}

bool KeyFileHoldsKey(const QByteArray &content, const QString &key)
{
    QByteArrayView bytes(content);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Without the first test, an empty file would match an empty key.
    return !key.isEmpty() && QString::fromUtf8(bytes).trimmed() == key;
}

IndexNowReplyMeaning IndexNowStatusMeaning(int statusCode)
{
    switch (statusCode) {
    case 200:
        return {PingResult::Accepted, u"empfangen"_s, false};
    case 202:
        return {PingResult::Accepted, u"empfangen, Schlüssel wird geprüft"_s, false};
    case 400:
        return {PingResult::Refused, u"ungültige Anfrage"_s, false};
    case 403:
        return {PingResult::Refused, u"Schlüssel ungültig: Schlüsseldatei fehlt oder enthält den Schlüssel nicht"_s,
                false};
    case 422:
        return {PingResult::Refused, u"URLs gehören nicht zum Host oder Schlüssel passt nicht"_s, false};
    case 429:
        return {PingResult::Refused, u"zu viele Anfragen"_s, true};
    // Also takes other 2xx codes such as 204: only 200 and 202 count as accepted.
    default:
        return {PingResult::Failed, u"unerwartete Antwort"_s, false};
    }
}

QString IndexNowBatchLogLine(const QString &host, qsizetype urlCount, const QString &statusLine, const QString &message)
{
    return u"IndexNow "_s + host + u": "_s + QString::number(urlCount) + (urlCount == 1 ? u" URL – "_s : u" URLs – "_s)
            + statusLine + u" – "_s + message;
}

} // namespace ping
