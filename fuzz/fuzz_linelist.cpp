// Line-list decoder: any bytes of a file.
#include "fuzzcheck.h"
#include "workspace/linelistfile.h"

#include <cstddef>
#include <cstdint>

namespace {

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (ch.isSurrogate())
            return true;
    }
    return false;
}

// Every CR and LF stands in a CR LF pair.
bool onlyCrLfBreaks(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                return false;
            ++i;
        } else if (text[i] == u'\n') {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = workspace::DecodeLineListBytes(bytes);
    FUZZ_CHECK(!text.contains(QChar(0))); // a NUL ends the text
    FUZZ_CHECK(text.size() <= qsizetype(size));

    const QString normal = workspace::NormalizeLineBreaks(text);
    FUZZ_CHECK(onlyCrLfBreaks(normal));
    FUZZ_CHECK(workspace::NormalizeLineBreaks(normal) == normal);
    // The text box's form, decoded in one pass: the same text, LF breaks.
    QString lf = normal;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FUZZ_CHECK(workspace::DecodeLineListToLf(bytes) == lf);
    FUZZ_CHECK(workspace::EncodeLineListText(lf, u'\n') == workspace::EncodeLineListText(normal));

    const QStringList lines = workspace::TextListLines(text);
    FUZZ_CHECK(workspace::TextListLines(normal) == lines);
    for (const QString &line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    // Lines plus their breaks make up the normalized text: nothing dropped.
    FUZZ_CHECK(workspace::ItemListText(lines) == normal || workspace::ItemListText(lines).chopped(2) == normal);

    // Written and read back: the same text, so the same lines. A lone
    // surrogate has no encoding at all; it may become a replacement
    // character but must not break or shift a line.
    const QString reread = workspace::DecodeLineListBytes(workspace::EncodeLineListText(normal));
    if (!hasLoneSurrogate(normal)) {
        FUZZ_CHECK(reread == normal);
    } else {
        const QStringList rereadLines = workspace::TextListLines(reread);
        FUZZ_CHECK(rereadLines.size() == lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            FUZZ_CHECK(rereadLines[i].size() == lines[i].size());
    }

    // A text box's form of the same lines (U+2029 between them) gives the
    // same bytes.
    if (!normal.contains(QChar(0x2029))) {
        QString separated = normal;
        separated.replace(QStringLiteral("\r\n"), QString(QChar(0x2029)));
        FUZZ_CHECK(workspace::EncodeLineListText(separated, 0x2029) == workspace::EncodeLineListText(normal));
    }
    return 0;
}
