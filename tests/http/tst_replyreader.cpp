/*
 * Feeds scripted server replies to the reply reader by hand, without a socket, and checks how it
 * splits them into head, body and left-over bytes. A table of inputs with their expected results
 * drives the main test, and a helper plays the client's part: it feeds, collects the body after
 * each step and tells the reader when the connection closes. Each row is run in three piece sizes,
 * so a result may not depend on how the bytes happen to arrive. The remaining tests cover the real
 * size limits, the tolerant mode for short bodies, discarded bodies and cookies.
 */
#include "http/replyreader.h"

#include <QTest>

using namespace http;

namespace {

// What one reply came to once the feeding stopped; the tests compare it with the expected values.
struct Outcome
{
    // Stays NeedMore when nothing is fed at all, so an empty input goes straight to the close
    // handling.
    ReplyReader::Status status = ReplyReader::Status::NeedMore;
    QByteArray body;
    QByteArray rest; // input the reader left for the next reply
};

// Feeds input in pieces of `piece` bytes (0: all at once), going on after the
// head like the client does, then ends the connection when `close` is set.
Outcome run(ReplyReader &reader, const QByteArray &input, qsizetype piece, bool close)
{
    Outcome out;
    qsizetype pos = 0;
    bool ended = false;
    while (!ended) {
        // The last piece may be shorter: 10 bytes in pieces of 7 give 7 and then 3, provided the
        // reader takes each piece whole.
        const qsizetype n = piece > 0 ? qMin(piece, input.size() - pos) : input.size() - pos;
        // After a Head step the reader is fed once more even with nothing left, because a reply
        // without a body still has to move from Head to Done. In any other state an empty piece
        // would bring no progress, so the loop ends.
        if (n == 0 && out.status != ReplyReader::Status::Head)
            break;
        const ReplyReader::Step step = reader.feed(QByteArrayView(input).sliced(pos, n));
        // The reader may take less than it was given: it stops behind the head and behind the end
        // of the reply. Advancing by the consumed count, not by n, offers the untaken bytes again
        // or leaves them as the rest.
        pos += step.consumed;
        // The body has to be collected after every step, the failing one included, since bytes
        // framed before a fault still count. Each call hands over only what is new, so appending
        // yields no duplicates.
        out.body += reader.takeBody();
        out.status = step.status;
        ended = step.status == ReplyReader::Status::Done || step.status == ReplyReader::Status::Failed;
    }
    // A reply that is already Done or Failed keeps its result; closing matters only to one still
    // waiting for bytes. The close then decides between a finished close-delimited body and a
    // reply cut short.
    if (close && !ended) {
        out.status = reader.finish().status;
        out.body += reader.takeBody();
    }
    out.rest = input.mid(pos);
    return out;
}

// Gives the enum the spelling used in the table's status column, which also makes failure messages
// readable.
const char *statusName(ReplyReader::Status s)
{
    switch (s) {
    case ReplyReader::Status::NeedMore:
        return "NeedMore";
    case ReplyReader::Status::Head:
        return "Head";
    case ReplyReader::Status::Done:
        return "Done";
    case ReplyReader::Status::Failed:
        return "Failed";
    }
    // Reached only by a value outside the four above; it equals no expected status, so the row
    // fails.
    return "?";
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name.
class TestReplyReader : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void realLimits_data();
    void realLimits();
    void shortBodyEndsWhereAllowed();
    void discardedBodyIsCountedButNotKept();
    void cookiesOfInterimBlocksAreKept();
};

void TestReplyReader::framing_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("close");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QString>("error");

    // This is 1048576 bytes, which the error texts call 1 MB. The variable is qint64 because Qt
    // Test requires a row's value types to match the columns exactly; for the same reason byte
    // columns need a QByteArray, as a bare literal is stored as a QString.
    const qint64 big = 1 << 20;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("content-length") << ok + "Content-Length: 5\r\n\r\nhello" << big << false << "Done" << 200
                                    << QByteArray("hello") << QByteArray() << QString();
    QTest::newRow("bytes behind the body are left")
            << ok + "Content-Length: 2\r\n\r\nhiHTTP/1.1" << big << false << "Done" << 200 << QByteArray("hi")
            << QByteArray("HTTP/1.1") << QString();
    // The three bytes that did arrive are still handed out; only the status and the error text
    // tell that seven are missing.
    QTest::newRow("short content-length fails at close")
            << ok + "Content-Length: 10\r\n\r\nhel" << big << true << "Failed" << 200 << QByteArray("hel")
            << QByteArray() << "Der Server hat die Verbindung mitten in der Antwort geschlossen.";
    QTest::newRow("short content-length waits while open")
            << ok + "Content-Length: 10\r\n\r\nhel" << big << false << "NeedMore" << 200 << QByteArray("hel")
            << QByteArray() << QString();
    QTest::newRow("content-length 0") << ok + "Content-Length: 0\r\n\r\n"
                                      << big << false << "Done" << 200 << QByteArray() << QByteArray() << QString();
    // With neither a length nor chunks, only the close marks the end, so this row needs close set
    // to reach Done.
    QTest::newRow("close-delimited") << ok + "Content-Type: text/xml\r\n\r\nto the end" << big << true << "Done" << 200
                                     << QByteArray("to the end") << QByteArray() << QString();
    // The extension behind the semicolon is ignored, and the second chunk's six bytes include the
    // leading blank. The trailer belongs to the reply and is consumed with it, so no rest remains.
    QTest::newRow("chunked with extension and trailer")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;name=v\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"
            << big << false << "Done" << 200 << QByteArray("hello world") << QByteArray() << QString();
    // The coding name is matched regardless of case and also at the end of a list. Only the
    // chunking is undone: the bytes come out as they were sent, with no unpacking for gzip.
    QTest::newRow("chunked in capitals, hex size")
            << ok + "transfer-encoding: gzip, CHUNKED\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n"
            << big << false << "Done" << 200 << QByteArray("0123456789") << QByteArray() << QString();
    // Most servers write the size in small letters.
    QTest::newRow("chunk size in small hex letters")
            << ok
                    + "Transfer-Encoding: "
                      "chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\nf\r\n0123456789abcde\r\n0\r\n\r\n"
            << big << false << "Done" << 200 << QByteArray("abcdefghijklmnopqrstuvwxyz0123456789abcde") << QByteArray()
            << QString();
    // Fifteen significant hex digits still make a size (then over the limit);
    // sixteen are no size at all.
    QTest::newRow("chunk size of 15 hex digits") << ok + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffff\r\n"
                                                 << big << false << "Failed" << 200 << QByteArray() << QByteArray()
                                                 << "Die Antwort des Servers ist größer als 1 MB.";
    // The value would still fit in 64 bits; it is the number of digits that rules it out, hence
    // the framing error instead of the size error.
    QTest::newRow("chunk size of 16 hex digits") << ok + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n"
                                                 << big << false << "Failed" << 200 << QByteArray() << QByteArray()
                                                 << "Die Blockgliederung der Antwort des Servers ist fehlerhaft.";
    // Leading zeros do not count towards the digit limit, and a size of several zeros ends the
    // body just as a single one does.
    QTest::newRow("chunk sizes with leading zeros")
            << ok
                    + "Transfer-Encoding: chunked\r\n\r\n0000000000000003\r\nabc\r\n"
                      "00000000000000000000000000000002\r\nde\r\n0000\r\n\r\n"
            << big << false << "Done" << 200 << QByteArray("abcde") << QByteArray() << QString();
    // Without its zeros this is hex 100001, or 1048577, one byte more than the limit. It is
    // therefore a valid size that is too large, not a malformed one.
    QTest::newRow("chunk size with leading zeros past the limit")
            << ok + "Transfer-Encoding: chunked\r\n\r\n0000000000000000100001\r\n"
            << big << false << "Failed" << 200 << QByteArray() << QByteArray()
            << "Die Antwort des Servers ist größer als 1 MB.";
    QTest::newRow("chunk size with leading zeros past 64 bits")
            << ok + "Transfer-Encoding: chunked\r\n\r\n000010000000000000000\r\n"
            << big << false << "Failed" << 200 << QByteArray() << QByteArray()
            << "Die Blockgliederung der Antwort des Servers ist fehlerhaft.";
    // If the length of 99 were used, the reply would still be waiting for bytes instead of being
    // Done.
    QTest::newRow("chunked wins over content-length")
            << ok + "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"
            << big << false << "Done" << 200 << QByteArray("ab") << QByteArray() << QString();
    QTest::newRow("chunked closed mid-chunk")
            << ok + "Transfer-Encoding: chunked\r\n\r\n9\r\nabc" << big << true << "Failed" << 200 << QByteArray("abc")
            << QByteArray() << "Der Server hat die Verbindung mitten in der Antwort geschlossen.";
    QTest::newRow("chunk size not hex") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
                                        << big << false << "Failed" << 200 << QByteArray() << QByteArray()
                                        << "Die Blockgliederung der Antwort des Servers ist fehlerhaft.";
    QTest::newRow("chunk size overflows") << ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n"
                                          << big << false << "Failed" << 200 << QByteArray() << QByteArray()
                                          << "Die Blockgliederung der Antwort des Servers ist fehlerhaft.";
    QTest::newRow("chunk without CR LF behind")
            << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabXY" << big << false << "Failed" << 200 << QByteArray("ab")
            << QByteArray() << "Die Blockgliederung der Antwort des Servers ist fehlerhaft.";
    // The line never ends and its value stays zero, so neither a line end nor the size limit can
    // stop it; the reader has to bound the line's length itself.
    QTest::newRow("endless chunk-size line")
            << ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(5000, '0') << big << false << "Failed" << 200
            << QByteArray() << QByteArray() << "Die Blockgliederung der Antwort des Servers ist fehlerhaft.";
    // The interim head is skipped, and the status code reported is that of the final reply.
    QTest::newRow("100 then 200") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok" << big
                                  << false << "Done" << 200 << QByteArray("ok") << QByteArray() << QString();
    // The connection stays open here, so treating the body as close-delimited would leave the
    // reader waiting.
    QTest::newRow("204 without length ends with its head")
            << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << big << false << "Done" << 204 << QByteArray()
            << QByteArray() << QString();
    // A declared length is honoured even for 204; otherwise "abc" would be left over and taken for
    // the start of the next reply.
    QTest::newRow("204 with a body reads it")
            << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc") << big << false << "Done" << 204
            << QByteArray("abc") << QByteArray() << QString();
    QTest::newRow("304 without length") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << big << false << "Done"
                                        << 304 << QByteArray() << QByteArray() << QString();
    // An unreadable code gives -1 but does not spoil the framing, so the reply still ends
    // normally.
    QTest::newRow("status without number") << QByteArray("HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n") << big << false
                                           << "Done" << -1 << QByteArray() << QByteArray() << QString();
    QTest::newRow("LF line ends, blank lines before")
            << QByteArray("\r\n\nHTTP/1.0 404 Not Found\nContent-Length: 1\n\nx") << big << false << "Done" << 404
            << QByteArray("x") << QByteArray() << QString();
    QTest::newRow("not HTTP at all") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << big << false << "Failed" << -1
                                     << QByteArray() << QByteArray() << "Der Server hat keine HTTP-Antwort gesendet.";
    QTest::newRow("status line shorter than HTTP/")
            << QByteArray("H\r\nTrailer: t\r\n\r\n") << big << false << "Failed" << -1 << QByteArray() << QByteArray()
            << "Der Server hat keine HTTP-Antwort gesendet.";
    QTest::newRow("HTTP without slash") << QByteArray("HTTP\r\n\r\n") << big << false << "Failed" << -1 << QByteArray()
                                        << QByteArray() << "Der Server hat keine HTTP-Antwort gesendet.";
    // Only one CR is dropped before the LF, so the first line is not blank and is judged as a
    // status line.
    QTest::newRow("CR CR LF before the status line")
            << QByteArray("\r\r\nHTTP/1.1 200 OK\r\n\r\n") << big << false << "Failed" << -1 << QByteArray()
            << QByteArray() << "Der Server hat keine HTTP-Antwort gesendet.";
    // The status line was complete before the close, so its code is already known although the
    // head failed.
    QTest::newRow("closed mid-head")
            << ok + "Content-Le" << big << true << "Failed" << 200 << QByteArray() << QByteArray()
            << "Der Server hat die Verbindung geschlossen, bevor der Antwortkopf vollständig war.";
    QTest::newRow("closed before any byte")
            << QByteArray() << big << true << "Failed" << -1 << QByteArray() << QByteArray()
            << "Der Server hat die Verbindung geschlossen, bevor der Antwortkopf vollständig war.";
    // Each line alone is below 65536 bytes, but together they exceed it: the limit applies to the
    // whole head.
    QTest::newRow("endless head") << ok + QByteArray(40000, 'a') + "\r\n" + QByteArray(40000, 'b') << big << false
                                  << "Failed" << 200 << QByteArray() << QByteArray()
                                  << "Der Antwortkopf des Servers ist länger als 64 KB.";
    // One interim head is 25 bytes, so 3000 of them make 75000. The head limit must add them up,
    // or a server could keep the reader busy for ever.
    QTest::newRow("endless interim replies")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000) << big << false << "Failed" << 100
            << QByteArray() << QByteArray() << "Der Antwortkopf des Servers ist länger als 64 KB.";
    // The declared length alone is enough to refuse the reply; no body byte has been sent yet.
    QTest::newRow("declared length over the limit")
            << ok + "Content-Length: 11\r\n\r\n"
            << qint64(10) << false << "Failed" << 200 << QByteArray() << QByteArray()
            << "Die Antwort des Servers ist größer als 10 Bytes.";
    QTest::newRow("body at the limit") << ok + "\r\n0123456789" << qint64(10) << true << "Done" << 200
                                       << QByteArray("0123456789") << QByteArray() << QString();
    QTest::newRow("close-delimited over the limit")
            << ok + "\r\n0123456789X" << qint64(10) << true << "Failed" << 200 << QByteArray("0123456789")
            << QByteArray() << "Die Antwort des Servers ist größer als 10 Bytes.";
    // In pieces of 7 the body reaches 21 bytes, and the next piece crosses the limit of 25. The
    // reader must hand out just 4 bytes of that piece to give the same body as the other piece
    // sizes.
    QTest::newRow("close-delimited far over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(40, 'x') << qint64(25) << true << "Failed" << 200
            << QByteArray(25, 'x') << QByteArray() << "Die Antwort des Servers ist größer als 25 Bytes.";
    // The limit applies to the sum of the chunks: 6 + 6 is 12, so the second size line fails
    // before any of its data arrives.
    QTest::newRow("chunks over the limit") << ok + "Transfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n6\r\n"
                                           << qint64(10) << false << "Failed" << 200 << QByteArray("abcdef")
                                           << QByteArray() << "Die Antwort des Servers ist größer als 10 Bytes.";
}

void TestReplyReader::framing()
{
    QFETCH(QByteArray, input);
    QFETCH(qint64, limit);
    QFETCH(bool, close);
    QFETCH(QString, status);
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, rest);
    QFETCH(QString, error);

    // The same bytes in one piece, byte by byte and in odd pieces.
    for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
        // A reader carries the state of its reply, so each piece size starts with a fresh one.
        ReplyReader reader(limit);
        const Outcome out = run(reader, input, piece, close);
        const QByteArray where = "piece size " + QByteArray::number(piece);
        QVERIFY2(status == QLatin1String(statusName(out.status)),
                 where + ": " + statusName(out.status) + " " + reader.errorText().toUtf8());
        QVERIFY2(reader.statusCode() == code, where);
        // A failing reply hands out the body it framed up to the fault, never more.
        QVERIFY2(out.body == body, where + ": " + out.body.left(80));
        // How far a failing reader got in its input is left open, so the rest column has no
        // meaning for those rows.
        if (status != QLatin1String("Failed"))
            QVERIFY2(out.rest == rest, where);
        QVERIFY2(reader.errorText() == error, where + ": " + reader.errorText().toUtf8());
    }
}

// Each limit is tried at its exact value and one byte above: 8 MB is 8388608 and 1 GB is
// 1073741824. Hex 40000001 is 1073741825, the same step past 1 GB as a chunk size.
void TestReplyReader::realLimits_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("limitText");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("ping reply at 8 MB") << MaxPingReplyBytes << ok + "Content-Length: 8388608\r\n\r\n"
                                        << false << "8 MB";
    QTest::newRow("ping reply past 8 MB") << MaxPingReplyBytes << ok + "Content-Length: 8388609\r\n\r\n"
                                          << true << "8 MB";
    QTest::newRow("download at 1 GB") << MaxDownloadBytes << ok + "Content-Length: 1073741824\r\n\r\n"
                                      << false << "1 GB";
    QTest::newRow("download past 1 GB") << MaxDownloadBytes << ok + "Content-Length: 1073741825\r\n\r\n"
                                        << true << "1 GB";
    QTest::newRow("download chunk past 1 GB")
            << MaxDownloadBytes << ok + "Transfer-Encoding: chunked\r\n\r\n40000001\r\n"
            << true << "1 GB";
}

void TestReplyReader::realLimits()
{
    QFETCH(qint64, limit);
    QFETCH(QByteArray, head);
    QFETCH(bool, fails);
    QFETCH(QString, limitText);

    QCOMPARE(ByteLimitText(limit), limitText);
    QCOMPARE(ByteLimitText(MaxHeadBytes), QStringLiteral("64 KB"));
    ReplyReader reader(limit);
    const Outcome out = run(reader, head, 0, false);
    // Only heads are fed and the connection stays open, so an accepted length shows as NeedMore,
    // without a huge body having to be built.
    QCOMPARE(out.status, fails ? ReplyReader::Status::Failed : ReplyReader::Status::NeedMore);
    if (fails)
        QCOMPARE(reader.errorText(), QStringLiteral("Die Antwort des Servers ist größer als %1.").arg(limitText));
}

// The ping's rule: a reply cut short of its Content-Length ends there.
void TestReplyReader::shortBodyEndsWhereAllowed()
{
    // The same bytes fail in the framing table, where the reader is made without this argument;
    // here 3 of 10 bytes count as a complete reply.
    ReplyReader reader(100, ReplyReader::ShortBody::Ends);
    const Outcome out = run(reader, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhel", 0, true);
    QCOMPARE(out.status, ReplyReader::Status::Done);
    QCOMPARE(out.body, QByteArray("hel"));
    QCOMPARE(reader.errorText(), QString());
}

void TestReplyReader::discardedBodyIsCountedButNotKept()
{
    ReplyReader reader(5);
    const QByteArray input = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone";
    ReplyReader::Step step = reader.feed(input);
    QCOMPARE(step.status, ReplyReader::Status::Head);
    QCOMPARE(reader.statusLine(), QByteArray("HTTP/1.1 404 Not Found"));
    // Set between the Head step and the next feed: by then the status is known, but no body byte
    // has been taken in.
    reader.setDiscardBody(true);
    step = reader.feed(QByteArrayView(input).sliced(step.consumed));
    QCOMPARE(step.status, ReplyReader::Status::Done);
    QVERIFY(reader.takeBody().isEmpty());
    // The four bytes are counted although none were kept, so a discarded body can still be
    // measured against the limit.
    QCOMPARE(reader.bodyBytes(), 4);
}

void TestReplyReader::cookiesOfInterimBlocksAreKept()
{
    ReplyReader reader(100);
    const QByteArray input
            = "HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\n"
              "HTTP/1.1 200 OK\r\nset-cookie: b=2\r\nSet-Cookie2: c=3\r\nLocation: \r\nContent-Length: 0\r\n\r\n";
    QCOMPARE(run(reader, input, 0, false).status, ReplyReader::Status::Done);
    // Values from both heads are kept in order of arrival. The field name matches in any case, and
    // Set-Cookie2 goes into the same list.
    QCOMPARE(reader.setCookieValues(), (QList<QByteArray>{"a=1", "b=2", "c=3"}));
    QCOMPARE(reader.header("LOCATION"), QByteArray(""));
    // A header that was not sent gives a null array, which lets a caller tell it from one sent
    // with an empty value.
    QVERIFY(reader.header("Missing").isNull());
}

// No application object is created, as the reader is driven by direct calls and these tests need
// no event loop.
QTEST_APPLESS_MAIN(TestReplyReader)
#include "tst_replyreader.moc"
