#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace sitemap {

// Decodes the text of one <loc> element into the address it stands for,
// its character data: a CDATA section gives its content as it is, the five
// predefined entities and numeric character references (XML 1.0, 4.1 and
// 4.6) are replaced, markup (tags, comments, processing instructions) is
// left out, white space around the result is trimmed, and the lines are
// joined (JoinLocLines). An '&' that begins no reference is kept as
// written. None when the text holds a reference that names nothing: an
// entity that is not declared (only the five are, a DOCTYPE is never read)
// or a character XML does not allow.
std::optional<QString> DecodeLocText(QStringView raw);

// The same into out, whose room is reused (the harvest decodes many
// entries one after the other); false for none. plain tells that raw holds
// neither '<' nor a line break.
bool DecodeLocTextInto(QStringView raw, QString &out, bool plain = false);

// An address stands on one line: each line break inside it goes, together
// with the blanks and tabs on both sides of it.
QString JoinLocLines(QString text);

} // namespace sitemap
