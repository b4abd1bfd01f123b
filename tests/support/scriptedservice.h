#pragma once

#include "support/rawserver.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// An XML-RPC ping service on the scripted server that answers per page.
// The page is read from the body of the ping as the test template
// ScriptedService::Template makes it ("<u>" page "</u>", UTF-8); a page
// not in `answers` is accepted.
class ScriptedService : public RawServer
{
    Q_OBJECT
public:
    enum class Answer {
        Accept, // flerror false, "Danke fürs Pingen."
        Refuse, // flerror true, "Zu viele Pings"
        Fail // 500 Internal Server Error
    };

    // The template for support/xml.txt that carries the page as this
    // service reads it.
    static constexpr QStringView Template = u"<u>http://www.meinblog.de/</u>";

    ScriptedService();
    QString url() const;

    QHash<QString, Answer> answers;
    QStringList pages; // the page of every request, in order
    // Called once a request is read, before it is answered.
    std::function<void(const QString &page)> onPage;
};
