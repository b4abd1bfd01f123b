/*
 * Replaces QFile's own writing with WriteAllBytes on the descriptor, which carries on after
 * interrupted and partial writes.
 */
#include "workspace/downloadfile.h"

#include "workspace/linelistfile.h"

namespace workspace {

bool DownloadFile::open(OpenMode mode)
{
    return QFile::open(mode | QIODevice::Unbuffered);
}

qint64 DownloadFile::writeData(const char *data, qint64 len)
{
    if (const int error = WriteAllBytes(handle(), QByteArrayView(data, len))) {
        setErrorString(SystemErrorText(error));
        // Reported even when part of the data was written.
        return -1;
    }
    return len;
}

} // namespace workspace
