#include "app/progressdialog.h"

#include "http/httpclient.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr qint64 BytesPerKilobyte = 1024;
constexpr qint64 BytesPerMegabyte = BytesPerKilobyte * 1024;

} // namespace

ProgressDialog::ProgressDialog(http::HttpClient &client, QWidget *window)
    : QObject(&client)
    , m_client(client)
    , m_window(window)
{
    m_client.setProgressHook([this](const http::RequestProgress &progress) { return update(progress); });
}

ProgressDialog::~ProgressDialog()
{
    close();
}

void ProgressDialog::close()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    delete m_dialog;
}

void ProgressDialog::cancel()
{
    if (m_dialog && !m_cancelled)
        m_dialog->reject();
}

namespace {

// What the user does to a window: none of it may reach the main window
// while a request is under way.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ProgressDialog::inDialog(QObject *object) const
{
    if (const auto *widget = qobject_cast<QWidget *>(object))
        return widget->window() == m_dialog;
    if (const auto *window = qobject_cast<QWindow *>(object))
        return window == m_dialog->windowHandle();
    return false;
}

bool ProgressDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_dialog || m_cancelled)
        return false;
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close box: the request stops as by "Abbrechen", and the window
        // takes the close as its quit request.
        cancel();
        return false;
    }
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        m_dialog->activateWindow(); // the keys stay with the dialog
        return false;
    }
    return isUserInput(event->type()) && !inDialog(watched);
}

QString ProgressDialog::labelText(const http::RequestProgress &progress)
{
    if (!progress.download)
        return QStringLiteral("Warte auf Antwort von %1 \u2026").arg(progress.host);
    // Whole kilobytes below a megabyte, where "0,0 MB" would say nothing.
    if (progress.bytes < BytesPerMegabyte)
        return QStringLiteral("Lade %1 \u2013 %2 KB").arg(progress.address).arg(progress.bytes / BytesPerKilobyte);
    const QString size = QLocale(QLocale::German).toString(double(progress.bytes) / double(BytesPerMegabyte), 'f', 1);
    return QStringLiteral("Lade %1 \u2013 %2 MB").arg(progress.address, size);
}

bool ProgressDialog::update(const http::RequestProgress &progress)
{
    if (progress.finished) {
        close(); // the request is over
        return false;
    }
    if (progress.elapsedMs < ShowAfterMs)
        return false;
    if (!m_dialog) {
        m_dialog = new QDialog(m_window);
        m_dialog->setObjectName(QStringLiteral("RequestProgress"));
        m_dialog->setWindowTitle(m_window->windowTitle());
        // It guards the window as a modal dialog would, but lets a close of
        // the window through, which a modal one drops (see eventFilter).
        m_label = new QLabel(labelText(progress), m_dialog);
        m_label->setTextFormat(Qt::PlainText); // an address from outside is no markup
        auto *buttons = new QDialogButtonBox(m_dialog);
        buttons->addButton(new QPushButton(QStringLiteral("Abbrechen"), buttons), QDialogButtonBox::RejectRole);
        auto *layout = new QVBoxLayout(m_dialog);
        layout->addWidget(m_label);
        layout->addWidget(buttons);
        m_cancelled = false;
        const bool download = progress.download;
        // The button, Escape and the close box all reject the dialog.
        connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::reject);
        connect(m_dialog, &QDialog::rejected, this, [this, download] {
            m_cancelled = true;
            m_client.cancel();
            if (onCancel)
                onCancel(download);
        });
        qApp->installEventFilter(this);
        m_dialog->show();
        return true;
    }
    // Once cancelled the dialog is gone from the screen: input waits again.
    if (m_cancelled)
        return false;
    // Set only when it changes: a new text lays the dialog out again.
    if (const QString text = labelText(progress); text != m_label->text())
        m_label->setText(text);
    return true;
}
