#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The window's one file-open dialog, shared by the import and the file picker.
// It remembers the full name last confirmed (empty at first, untouched by a
// cancel), lists every file, accepts names that do not exist and, on confirm,
// makes the file's folder the process's current folder.
class OpenDialog : public QObject
{
    Q_OBJECT

public:
    // Shows a dialog with initialName filled in; the chosen name, or nothing
    // when cancelled.
    using Asker = std::function<std::optional<QString>(QWidget *parent, const QString &initialName)>;

    explicit OpenDialog(QObject *parent = nullptr);

    // Shows the dialog modally; true when a file was confirmed.
    bool Execute(QWidget *parent);

    // The full name last confirmed.
    QString FileName() const { return m_fileName; }

    // Replaces the real dialog (tests answer it).
    void setAsker(Asker asker) { m_asker = std::move(asker); }

    static std::optional<QString> askWithFileDialog(QWidget *parent, const QString &initialName);

private:
    QString m_fileName;
    Asker m_asker;
};
