#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace http {
class HttpClient;
struct RequestProgress;
} // namespace http

// The stop of a request under way: once a request of the client has run for
// ShowAfterMs, a small modal dialog says what is going on, with the button
// "Abbrechen" that cancels it. The dialog is the only input taken meanwhile.
// It is a label and a button, no busy bar: a bar that moves repaints many
// times a second for as long as a request stalls.
class ProgressDialog : public QObject
{
    Q_OBJECT
public:
    static constexpr int ShowAfterMs = 2000;

    // Lives as long as the client (a child of it), so that the client's
    // hook never outlives it.
    ProgressDialog(http::HttpClient &client, QWidget *window);
    ~ProgressDialog() override;

    // Called when the user cancels, after the client has been told.
    std::function<void(bool download)> onCancel;

    // "Lade <address> – 38 KB" (below a megabyte), "Lade <address> – 1,2 MB",
    // "Warte auf Antwort von <host> …".
    static QString labelText(const http::RequestProgress &progress);

private:
    bool update(const http::RequestProgress &progress);

    http::HttpClient &m_client;
    QWidget *m_window;
    QPointer<QDialog> m_dialog;
    QLabel *m_label = nullptr; // the dialog's, while it lives
    bool m_cancelled = false;
};
