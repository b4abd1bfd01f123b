#pragma once

#include <QFile>

namespace workspace {

// The file a download is written into ("tmp.xml"). Each write goes to the
// system at once, all of it or an error with the system's reason: a filling
// disk takes part of a write and refuses the rest, which QFile reports as a
// short write without a reason ("Unknown error").
class DownloadFile : public QFile
{
public:
    using QFile::open;
    using QFile::QFile;

    // Always unbuffered, so that what a write reports is what the disk took.
    bool open(OpenMode mode) override;

protected:
    qint64 writeData(const char *data, qint64 len) override;
};

} // namespace workspace
