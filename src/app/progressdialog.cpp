#include "app/progressdialog.h"

#include "http/httpclient.h"

#include <QLocale>
#include <QProgressDialog>

namespace {

constexpr double BytesPerMegabyte = 1024.0 * 1024.0;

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
    const QString size = QLocale(QLocale::German).toString(double(progress.bytes) / BytesPerMegabyte, 'f', 1);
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
        // Made only now: a QProgressDialog shows itself a while after it is made.
        m_dialog = new QProgressDialog(labelText(progress), QStringLiteral("Abbrechen"), 0, 0, m_window);
        m_dialog->setObjectName(QStringLiteral("RequestProgress"));
        m_dialog->setWindowTitle(m_window->windowTitle());
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        const bool download = progress.download;
        connect(m_dialog, &QProgressDialog::canceled, this, [this, download] {
            m_client.cancel();
            if (onCancel)
                onCancel(download);
        });
        m_dialog->show();
        return true;
    }
    // Once cancelled the dialog is gone from the screen: input waits again.
    if (m_dialog->wasCanceled())
        return false;
    m_dialog->setLabelText(labelText(progress));
    return true;
}
