/*
 * Checks which encoding DecodeReplyText picks for a reply body, given its Content-Type.
 * decode_data fills a table of header value, body bytes and expected text, and QTest runs decode
 * once a row. Many rows share the same UTF-8 bytes, so the expected text alone shows which way was
 * taken: read for UTF-8, perByte for one character a byte.
 */
#include "http/replytext.h"

#include <QTest>

using namespace http;

class TestReplyText : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
};

void TestReplyText::decode_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    const QByteArray utf8 = "gr\xC3\xBC\xC3\x9F";
    const QString read = QStringLiteral("gr\u00FC\u00DF");
    // Latin-1 maps a byte to the code point of the same value, so the six bytes give six
    // characters here and four in read: C3 BC becomes U+00C3 U+00BC instead of U+00FC.
    const QString perByte = QString::fromLatin1(utf8);

    // A charset parameter decides, for XML too.
    QTest::newRow("charset utf-8 in small letters") << QByteArray("text/xml; charset=utf-8") << utf8 << read;
    // The parameter's name is matched without regard to case, the quotes come off, UTF8 counts as
    // UTF-8, and x=y is no part of the value.
    QTest::newRow("charset UTF8 in quotes") << QByteArray("text/xml; Charset=\"UTF8\"; x=y") << utf8 << read;
    QTest::newRow("blanks around the equals sign") << QByteArray("text/xml; charset = Utf-8 ;x") << utf8 << read;
    QTest::newRow("unclosed quote") << QByteArray("text/xml; charset=\"utf-8") << utf8 << read;
    QTest::newRow("charset ISO-8859-1 on XML") << QByteArray("text/xml; charset=ISO-8859-1") << utf8 << perByte;
    // A charset that is present but not UTF-8 does not fall back to the XML default, which would
    // give read here.
    QTest::newRow("charset utf-8 with a suffix") << QByteArray("text/xml; charset=utf-8x") << utf8 << perByte;
    QTest::newRow("charset on plain text") << QByteArray("text/plain; charset=utf-8") << utf8 << read;

    // Other media types: one character a byte, as ever.
    QTest::newRow("text/plain") << QByteArray("text/plain") << utf8 << perByte;
    QTest::newRow("text/html") << QByteArray("text/html") << utf8 << perByte;
    QTest::newRow("no Content-Type") << QByteArray() << utf8 << perByte;
    QTest::newRow("text/xml as a prefix only") << QByteArray("text/xmlish") << utf8 << perByte;
    QTest::newRow("+xml without a type") << QByteArray("+xml") << utf8 << perByte;

    // XML without a charset: mark, declaration, else UTF-8.
    QTest::newRow("text/xml, no declaration") << QByteArray("text/xml") << utf8 << read;
    QTest::newRow("application/xml") << QByteArray("application/xml") << utf8 << read;
    QTest::newRow("+xml type, other parameters") << QByteArray("Application/RSS+XML; q=1") << utf8 << read;
    QTest::newRow("invalid UTF-8: one character a byte")
            << QByteArray("text/xml") << QByteArray("gr\xFC\xDF") << QStringLiteral("gr\u00FC\u00DF");
    // C3 opens a two-byte sequence and its second byte is missing. The text keeps it as U+00C3
    // rather than a replacement character.
    QTest::newRow("cut UTF-8 sequence at the end: one character a byte")
            << QByteArray("text/xml") << QByteArray("gr\xC3") << QStringLiteral("gr\u00C3");
    QTest::newRow("UTF-8 mark") << QByteArray("text/xml") << "\xEF\xBB\xBF" + utf8 << read;
    // The length is given because the data holds zero bytes; without it QByteArray would stop at
    // the first one. The mark itself is no part of the text.
    QTest::newRow("UTF-16LE mark") << QByteArray("text/xml") << QByteArray("\xFF\xFEg\0r\0\xFC\0", 8)
                                   << QStringLiteral("gr\u00FC");
    QTest::newRow("UTF-16BE mark") << QByteArray("text/xml") << QByteArray("\xFE\xFF\0g\0r\0\xFC", 8)
                                   << QStringLiteral("gr\u00FC");
    // Without a mark the zero byte shows the order: 3C 00 is little-endian, 00 3C in the next row
    // big-endian.
    QTest::newRow("UTF-16LE without a mark")
            << QByteArray("text/xml") << QByteArray("<\0?\0x\0\xFC\0", 8) << QStringLiteral("<?x\u00FC");
    QTest::newRow("UTF-16BE without a mark")
            << QByteArray("text/xml") << QByteArray("\0<\0?\0x\0\xFC", 8) << QStringLiteral("<?x\u00FC");
    const QByteArray latin1Decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    QTest::newRow("declared ISO-8859-1") << QByteArray("text/xml") << latin1Decl + "gr\xFC\xDF"
                                         << QString::fromLatin1(latin1Decl) + QStringLiteral("gr\u00FC\u00DF");
    // Byte 80 is U+20AC in windows-1252 but U+0080 in Latin-1, so this row fails if the declared
    // encoding is passed over for one character a byte.
    const QByteArray cp1252Decl = "<?xml version='1.0' encoding='windows-1252' standalone='yes'?>";
    QTest::newRow("declared windows-1252, single quotes") << QByteArray("text/xml") << cp1252Decl + "\x80"
                                                          << QString::fromLatin1(cp1252Decl) + QStringLiteral("\u20AC");
    const QByteArray utf8Decl = "<?xml version=\"1.0\"\r\n  encoding = \"utf-8\" ?>";
    QTest::newRow("declared UTF-8, blanks and a line break")
            << QByteArray("text/xml") << utf8Decl + utf8 << QString::fromLatin1(utf8Decl) + read;
    QTest::newRow("declared UTF-8, bytes are not")
            << QByteArray("text/xml") << utf8Decl + "gr\xFC\xDF" << QString::fromLatin1(utf8Decl + "gr\xFC\xDF");
    // A declaration that can be read byte by byte cannot be UTF-16. The body is valid UTF-8, yet
    // one character a byte is expected, as for the unknown name below.
    const QByteArray utf16Decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
    QTest::newRow("declared UTF-16 in one byte a character")
            << QByteArray("text/xml") << utf16Decl + utf8 << QString::fromLatin1(utf16Decl + utf8);
    const QByteArray unknownDecl = "<?xml version=\"1.0\" encoding=\"x-no-such\"?>";
    QTest::newRow("declared encoding unknown")
            << QByteArray("text/xml") << unknownDecl + utf8 << QString::fromLatin1(unknownDecl + utf8);
    // The declaration ends at ?>, so an encoding attribute behind it has no say and UTF-8 holds.
    const QByteArray laterDecl = "<?xml version=\"1.0\"?><a encoding=\"ISO-8859-1\"/>";
    QTest::newRow("encoding outside the declaration")
            << QByteArray("text/xml") << laterDecl + utf8 << QString::fromLatin1(laterDecl) + read;
    const QByteArray spacedDecl = " <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    QTest::newRow("declaration not at the start")
            << QByteArray("text/xml") << spacedDecl + utf8 << QString::fromLatin1(spacedDecl) + read;
    QTest::newRow("empty body") << QByteArray("text/xml") << QByteArray() << QString();
}

void TestReplyText::decode()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(DecodeReplyText(contentType, body), text);
}

QTEST_APPLESS_MAIN(TestReplyText)
#include "tst_replytext.moc"
