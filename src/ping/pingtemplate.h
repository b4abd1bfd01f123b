#pragma once

#include <QByteArray>
#include <QString>

namespace ping {

inline const QString NamePlaceholder = QStringLiteral("Mein Blog");
inline const QString NameReplacement = QStringLiteral("Meine Seite");
inline const QString UrlPlaceholder = QStringLiteral("http://www.meinblog.de/");

// The most bytes "support/xml.txt" may hold: every ping sends the whole
// template, so its size is the size of every request of a run.
inline constexpr qint64 MaxTemplateBytes = qint64(1024) * 1024;

// The built-in template: 12 lines, each followed by CR LF.
QString BuiltinPingTemplate();

// The ping text for one page: site name and site address replaced, per UTF-16
// code unit and without regard to case. The page URL is escaped for XML
// ("&", "<", ">") so the call stays well-formed.
QString BuildPingText(const QString &templateText, const QString &pageUrl);

// Appends the request body of a ping text (UTF-8, no mark) to stream.
void WriteTextToStream(const QString &text, QByteArray &stream);

} // namespace ping
