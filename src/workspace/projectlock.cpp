/*
 * Creating the object opens the project's lock file and tries to lock it; failure at either step
 * throws, so an object that exists holds the lock until it is destroyed.
 */
#include "workspace/projectlock.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacepaths.h"

#include <QFile>

#include <sys/file.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace workspace {

QString ProjectBusyText(const QString &name)
{
    return QStringLiteral("Das Projekt %1 wird gerade gepingt.").arg(name);
}

ProjectLock::ProjectLock(const QString &appDir, const QString &name)
{
    const QString path = projectLockPath(appDir, name);
    const QByteArray encoded = QFile::encodeName(path);
    do {
        // Without O_CLOEXEC a program started during the run would inherit the descriptor and
        // could keep the lock after this process ends.
        m_fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throw AppError(CreateErrorText(path, qt_error_string(errno)));
    int locked = 0;
    do {
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting.
        locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved first, since close() may overwrite errno. The close is needed here because a
        // constructor that throws never reaches its destructor.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        if (error == EWOULDBLOCK)
            throw AppError(ProjectBusyText(name));
        throw AppError(CreateErrorText(path, qt_error_string(error)));
    }
}

ProjectLock::~ProjectLock()
{
    // Closing the file lets go of the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace workspace
