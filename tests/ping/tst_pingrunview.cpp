#include "common/apperror.h"
#include "ping/pingrun.h"

#include <QTest>
#include <QTimer>

using namespace ping;

namespace {

// The template of every run here: the body of a page is "<u>" page "</u>".
const QString TemplateText = QStringLiteral("<u>http://www.meinblog.de/</u>");

// A window as the run sees it, with what the run showed kept for checking.
class FakeView : public PingRunView
{
public:
    QStringList lines;
    std::optional<QString> service = QStringLiteral("http://dienst/RPC2");
    bool stop = false;
    QStringList titles;
    QStringList log;
    std::function<void()> onPauseOver;

    int lineCount() const override { return int(lines.size()); }
    QString line(int index) const override { return lines.value(index); }
    std::optional<QString> selectedService() const override { return service; }
    QString templateText() const override { return TemplateText; }
    void setTitle(const QString &suffix) override { titles << suffix; }
    void addLog(const QString &text) override { log << text; }
    bool stopRequested() const override { return stop; }
    void pauseOver() override
    {
        if (onPauseOver)
            onPauseOver();
    }
};

struct Sent
{
    QString service;
    QByteArray body;
    bool operator==(const Sent &) const = default;
};

} // namespace

Q_DECLARE_METATYPE(Sent)

namespace QTest {
template<>
char *toString(const Sent &sent)
{
    return qstrdup(qPrintable(sent.service + u' ' + QString::fromUtf8(sent.body)));
}
} // namespace QTest

class tst_PingRunView : public QObject
{
    Q_OBJECT

    FakeView m_view;
    QList<Sent> m_sent;

    // A sender that records each request and answers "antwort <n>".
    PingSender recordingSender()
    {
        return [this](const QString &service, const QByteArray &body) {
            m_sent.append({service, body});
            return QStringLiteral("antwort %1").arg(m_sent.size());
        };
    }

private slots:
    void init()
    {
        m_view = FakeView();
        m_sent.clear();
    }

    // A stop asked for while the run pauses ends it when the pause is over.
    void stopInPause()
    {
        m_view.lines = {"http://a/", "http://b/", "http://c/"};
        PingRun run(m_view,
                    [this](const QString &service, const QByteArray &body) {
                        m_sent.append({service, body});
                        // Handled by the event loop of the pause that follows.
                        if (m_sent.size() == 2)
                            QTimer::singleShot(0, this, [this] { m_view.stop = true; });
                        return QStringLiteral("antwort %1").arg(m_sent.size());
                    },
                    {.pauseScale = 0.02});
        QString service;
        run.run(service);
        QCOMPARE(m_sent.size(), 2);
        QCOMPARE(m_view.titles, (QStringList{" Pinge 0 von 2", " Pinge 1 von 2", " Ping abgebrochen"}));
        QCOMPARE(m_view.log, (QStringList{"antwort 1", "antwort 2"}));
    }

    // Lines removed during the run: the run still makes its count of requests,
    // reading an empty page beyond the new end; the title follows the list.
    void listShortenedDuringTheRun()
    {
        m_view.lines = {"http://a/", "http://b/", "http://c/", "http://d/"};
        m_view.onPauseOver = [this] {
            if (m_sent.size() == 1)
                m_view.lines = {"http://x/", "http://y/"};
        };
        PingRun run(m_view, recordingSender(), {.pauseScale = 0});
        QString service;
        run.run(service);
        QCOMPARE(m_sent,
                 (QList<Sent>{{"http://dienst/RPC2", "<u>http://a/</u>"},
                              {"http://dienst/RPC2", "<u>http://y/</u>"},
                              {"http://dienst/RPC2", "<u></u>"},
                              {"http://dienst/RPC2", "<u></u>"}}));
        QCOMPARE(m_view.titles,
                 (QStringList{" Pinge 0 von 3", " Pinge 1 von 1", " Pinge 2 von 1", " Pinge 3 von 1",
                              " fertig gepingt"}));
    }

    // A failed request is logged in one line and the run goes on.
    void failedRequest()
    {
        m_view.lines = {"http://a/", "http://b/"};
        int calls = 0;
        PingRun run(m_view,
                    [&calls](const QString &, const QByteArray &) -> QString {
                        if (++calls == 1)
                            throw AppError(QStringLiteral("Socket Error # 10061\r\nConnection refused."));
                        return QStringLiteral("antwort");
                    },
                    {.pauseScale = 0});
        QString service;
        run.run(service);
        QCOMPARE(calls, 2);
        QCOMPARE(m_view.log,
                 (QStringList{"Fehler bei http://a/: Socket Error # 10061 Connection refused.", "antwort"}));
        QCOMPARE(m_view.titles.last(), QString(" fertig gepingt"));
    }

    // With no row selected the service of the previous request stays, also
    // the one a previous run left.
    void serviceKeptWithoutSelection()
    {
        m_view.lines = {"http://a/", "http://b/"};
        m_view.service.reset();
        m_view.onPauseOver = [this] { m_view.service = QStringLiteral("http://zwei/"); };
        PingRun run(m_view, recordingSender(), {.pauseScale = 0});
        QString service = QStringLiteral("http://vorher/");
        run.run(service);
        QCOMPARE(m_sent, (QList<Sent>{{"http://vorher/", "<u>http://a/</u>"}, {"http://zwei/", "<u>http://b/</u>"}}));
        QCOMPARE(service, QString("http://zwei/"));
    }
};

QTEST_GUILESS_MAIN(tst_PingRunView)
#include "tst_pingrunview.moc"
