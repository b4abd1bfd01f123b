/*
 * Builds a file's stamp from a single stat call.
 */
#include "workspace/filestamp.h"

#include <QFile>

#include <sys/stat.h>

namespace workspace {

namespace {

constexpr qint64 NsPerSecond = 1'000'000'000;

} // namespace

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat info
    { };
    // stat follows links, so a link gives its target's stamp; a folder or device gives none, just
    // like a failed call.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Times are joined into one number: 2 s and 5 ns become 2'000'000'005.
    return FileStamp{.device = quint64(info.st_dev),
                     .inode = quint64(info.st_ino),
                     .size = qint64(info.st_size),
                     .modifiedNs = qint64(info.st_mtim.tv_sec) * NsPerSecond + info.st_mtim.tv_nsec,
                     .changedNs = qint64(info.st_ctim.tv_sec) * NsPerSecond + info.st_ctim.tv_nsec};
}

} // namespace workspace
