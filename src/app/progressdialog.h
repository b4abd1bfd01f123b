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
// ShowAfterMs, a small dialog says what is going on, with the button
// "Abbrechen" that cancels it. The dialog is the only input taken meanwhile:
// user input for other windows is dropped, as for a modal dialog, except a
// close of the window, which cancels the request as "Abbrechen" does and
// goes on to the window (a modal dialog would drop it). It is a label and a
// button, no busy bar: a bar that moves repaints many times a second for as
// long as a request stalls.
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

    // "Abbrechen", while the dialog shows.
    void cancel();

    // "Lade <address> – 38 KB" (below a megabyte), "Lade <address> – 1,2 MB",
    // "Warte auf Antwort von <host> …".
    static QString labelText(const http::RequestProgress &progress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool update(const http::RequestProgress &progress);
    void close();
    bool inDialog(QObject *object) const;

    http::HttpClient &m_client;
    QWidget *m_window;
    QPointer<QDialog> m_dialog;
    QLabel *m_label = nullptr; // the dialog's, while it lives
    bool m_cancelled = false;
};
