#pragma once

#include <QString>
#include <QStringView>

namespace sitemap {

// Decodes the text of one <loc> element into the address it stands for:
// a CDATA section gives its content as it is, the five predefined entities
// and numeric character references (XML 1.0, 4.1 and 4.6) are replaced,
// comments are dropped, and white space around the result is trimmed. A
// malformed reference is kept as written.
QString DecodeLocText(QStringView raw);

// An address stands on one line: each line break inside it goes, together
// with the blanks and tabs on both sides of it.
QString JoinLocLines(QString text);

} // namespace sitemap
