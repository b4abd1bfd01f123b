// What input a request under way takes. Only real input shows the rule:
// Qt holds back user input only where it comes from the window system, never
// an event posted by the program itself. So this test runs on a private X
// server (Xvfb, xcb platform) and presses a key with xdotool, as a user
// would, while its own server keeps the request waiting.

#include "common/apperror.h"
#include "http/httpclient.h"
#include "support/rawserver.h"
#include "support/serverthread.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cstdio>

using namespace http;

namespace {

constexpr int XServerStartMs = 10000;
constexpr int ToolMs = 10000;
// After the key is pressed, the reply waits this long: the key has long
// reached the program when the request ends.
constexpr int KeyToReplyMs = 300;
// Each write of the slow target takes this long, so that the body is still
// coming in, with no wait between two reads, for a good part of a second.
constexpr int SlowWriteMs = 20;
constexpr qsizetype LongBodyBytes = qsizetype(1024) * 1024;

// Xvfb on a display it picks itself; ended with the test.
class XServer
{
public:
    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(ToolMs))
            m_process.kill();
    }

    // The display's name, or empty when the server did not start.
    QByteArray start()
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray number;
        while (!number.endsWith('\n') && m_process.waitForReadyRead(XServerStartMs))
            number += m_process.readAllStandardOutput();
        return number.endsWith('\n') ? ':' + number.trimmed() : QByteArray();
    }

private:
    QProcess m_process;
};

// A window that notes, for each key pressed in it, whether a request was
// under way when the key was handled.
class KeyWindow : public QWindow
{
public:
    bool requestUnderWay = false;
    QList<bool> keysDuringRequest;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keysDuringRequest.append(requestUnderWay);
        event->accept();
    }
};

// A download target whose writes take their time when it is slow.
class Target : public QBuffer
{
public:
    explicit Target(bool slow)
        : m_slow(slow)
    { }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (m_slow)
            QThread::msleep(SlowWriteMs);
        return QBuffer::writeData(data, length);
    }

private:
    bool m_slow;
};

} // namespace

class TestWaitPolicy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inputDuringRequest_data();
    void inputDuringRequest();

private:
    KeyWindow m_window;
};

void TestWaitPolicy::initTestCase()
{
    m_window.resize(200, 100);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    QCOMPARE(QProcess::execute(
                     QStringLiteral("xdotool"),
                     {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window.winId())}),
             0);
    QTRY_VERIFY(QGuiApplication::focusWindow() == &m_window);
}

void TestWaitPolicy::inputDuringRequest_data()
{
    QTest::addColumn<bool>("bodyStillComing"); // else the whole reply comes after a pause
    QTest::addColumn<bool>("dialogGuards"); // the progress hook says a modal dialog guards the window
    QTest::addColumn<bool>("takenDuringRequest");

    QTest::newRow("reply after a pause: the key waits") << false << false << false;
    QTest::newRow("body still coming in: the key waits") << true << false << false;
    // The same fixture sees a key that is taken at once, so a key waiting above is the rule at work.
    QTest::newRow("a dialog guards the window: the key is taken") << false << true << true;
}

void TestWaitPolicy::inputDuringRequest()
{
    QFETCH(bool, bodyStillComing);
    QFETCH(bool, dialogGuards);
    QFETCH(bool, takenDuringRequest);

    // The server answers from a thread of its own, so that it goes on while
    // the request holds this thread; it presses the key once the request is in.
    std::atomic<int> keyPressed{-1};
    auto *server = new RawServer;
    server->respond = [&keyPressed, bodyStillComing](const QByteArray &) {
        keyPressed = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")});
        QThread::msleep(KeyToReplyMs);
        return ScriptedReply::ok(bodyStillComing ? QByteArray(LongBodyBytes, 'b') : QByteArray("ok"));
    };
    QThread serverThread;
    const quint16 port = ListenInThread(server, serverThread);
    const auto stop = qScopeGuard([&serverThread] {
        serverThread.quit();
        serverThread.wait();
    });
    QVERIFY(port != 0);

    HttpClient client;
    if (dialogGuards)
        client.setProgressHook([](const RequestProgress &progress) { return !progress.finished; });
    Target target(bodyStillComing);
    QVERIFY(target.open(QIODevice::WriteOnly));
    m_window.keysDuringRequest.clear();
    m_window.requestUnderWay = true;
    QString error;
    try {
        client.Get(QStringLiteral("http://127.0.0.1:%1/sitemap.xml").arg(port), target);
    } catch (const AppError &e) {
        error = e.message();
    }
    m_window.requestUnderWay = false;
    // As the program does, the window shows the end in its title. (Qt's xcb
    // platform hands input it held back on with the next event from the X
    // server, here the title's change.)
    m_window.setTitle(QStringLiteral("fertig"));
    QCOMPARE(error, QString());
    QCOMPARE(keyPressed.load(), 0);
    QCOMPARE(target.size(), bodyStillComing ? LongBodyBytes : qint64(2));

    // The key is never lost: it is handled once the request is over at the latest.
    QTRY_COMPARE(m_window.keysDuringRequest.size(), 1);
    QCOMPARE(m_window.keysDuringRequest.first(), takenDuringRequest);
}

// The private X server must run before the application connects to it.
int main(int argc, char **argv)
{
    XServer xServer;
    const QByteArray display = xServer.start();
    if (display.isEmpty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TestWaitPolicy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_waitpolicy.moc"
