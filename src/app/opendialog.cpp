/*
 * Execute gets a name from a replaceable function, by default the Qt dialog below, and keeps it to
 * prefill the next call.
 */
#include "app/opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

OpenDialog::OpenDialog(QObject *parent)
    : QObject(parent)
    , m_asker(&OpenDialog::askWithFileDialog)
{ }

bool OpenDialog::Execute(QWidget *parent)
{
    const std::optional<QString> answer = m_asker(parent, m_fileName);
    // An empty answer counts as a cancel.
    if (!answer || answer->isEmpty())
        return false;
    const QFileInfo info(*answer);
    // Made absolute before the current folder changes: with /home/a current, "../b/x.txt" is kept
    // as /home/b/x.txt.
    m_fileName = QDir::cleanPath(info.absoluteFilePath());
    // The folder need not exist; then the current folder simply stays.
    QDir::setCurrent(info.absolutePath());
    return true;
}

std::optional<QString> OpenDialog::askWithFileDialog(QWidget *parent, const QString &initialName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    // AnyFile mode selects a single name, so the first is the whole answer.
    return files.first();
}
