#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace workspace {

// Which file a path names and the state it is in: its device and inode (a
// save renames a new file over the old one), size, and times of the last
// change of its bytes and of the inode. Two equal stamps of one path mean
// that nothing wrote the file between them.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;

    // The stamp of the file at path now; empty when there is no such file.
    static std::optional<FileStamp> of(const QString &path);
};

} // namespace workspace
