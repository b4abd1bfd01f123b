#pragma once

#include <QByteArrayView>
#include <QString>

namespace workspace {

// A file's bytes, mapped read-only instead of copied: the run record of a
// project that has announced for years is read whole at every changed-only
// start, and a copy would cost more than the reading. Empty when the file
// is missing, empty, or cannot be opened or mapped (no error is raised:
// the caller treats all of these alike). The file must not shrink while it
// is mapped: a project's record is written only by the run that holds the
// project's lock.
class MappedFile
{
public:
    explicit MappedFile(const QString &path);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    QByteArrayView bytes() const { return {static_cast<const char *>(m_data), m_size}; }

private:
    void *m_data = nullptr;
    qsizetype m_size = 0;
};

} // namespace workspace
