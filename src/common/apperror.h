#pragma once

#include <QString>

#include <exception>

// The one failure type of the program: it carries the German text that the
// error box shows. The core throws it; only the window's command wrapper
// catches it. Code that has to tell failures apart looks at the kind, never
// at the text.
class AppError : public std::exception
{
public:
    enum class Kind {
        Plain, // this step failed; what comes next may go on
        Cancelled, // the user stopped a request ("Abbrechen", "Stoppe Ping")
        Limit, // a bound was passed (a file's size, a harvest's entries): what was asked for is refused whole
    };

    explicit AppError(QString message, Kind kind = Kind::Plain)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
        , m_kind(kind)
    { }

    const QString &message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    Kind m_kind;
};
