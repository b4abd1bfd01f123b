#include "app/progressdialog.h"

#include "http/httpclient.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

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
    delete m_dialog;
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
        delete m_dialog; // the request is over
        return false;
    }
    if (progress.elapsedMs < ShowAfterMs)
        return false;
    if (!m_dialog) {
        m_dialog = new QDialog(m_window);
        m_dialog->setObjectName(QStringLiteral("RequestProgress"));
        m_dialog->setWindowTitle(m_window->windowTitle());
        m_dialog->setWindowModality(Qt::ApplicationModal);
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
