#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace http {

// The text of a ping's reply body, by its Content-Type value.
// - A charset parameter decides: the text behind the first "CHARSET" in any
//   case, blanks and one "=" dropped, up to a closing double quote or ";".
//   UTF-8 or UTF8 in any case is read as UTF-8, any other charset one
//   ISO-8859-1 character a byte.
// - Without one, an XML media type (text/xml, application/xml, */*+xml) is
//   read as XML says (RFC 7303, 3; XML 1.0, 4.3.3 and appendix F): by its
//   byte-order mark, else by its encoding declaration, else as UTF-8. When
//   the bytes are no valid UTF-8 then, or the declaration names an encoding
//   this program does not know or one the bytes contradict, each byte is one
//   ISO-8859-1 character, as before.
// - Any other media type, and none: one ISO-8859-1 character a byte.
QString DecodeReplyText(QByteArrayView contentType, const QByteArray &body);

} // namespace http
