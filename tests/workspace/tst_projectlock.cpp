/*
 * Checks the lock that allows one run per project: taken twice in one process, held by a child
 * process that is killed, and asked for in a missing folder. The tests go through tryLock, which
 * turns the constructor's exception into a text to compare. The caller's optional owns a lock that
 * was taken, until it is reset or leaves its scope.
 */
#include "common/apperror.h"
#include "workspace/projectlock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace workspace;

namespace {

// The message a lock throws, or "" when it is taken.
QString tryLock(const QString &appDir, const QString &name, std::optional<ProjectLock> &lock)
{
    try {
        // When the constructor throws, the optional stays empty, so a refused caller holds nothing
        // and can try again with the same variable.
        lock.emplace(appDir, name);
        return {};
    } catch (const AppError &e) {
        return e.message();
    }
}

} // namespace

class tst_ProjectLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString app() const { return m_dir.path() + u'/'; }

private slots:
    // Runs before each test on the same temporary folder; mkpath accepts folders that already
    // exist.
    void init() { QVERIFY(QDir(app()).mkpath(QStringLiteral("projekte/p"))); }

    // One run per project: a second lock on it is refused while the first
    // is held, and taken once it is let go; another project is free.
    void oneRunPerProject()
    {
        std::optional<ProjectLock> first;
        std::optional<ProjectLock> second;
        QCOMPARE(tryLock(app(), QStringLiteral("p"), first), QString());
        QCOMPARE(tryLock(app(), QStringLiteral("p"), second), QStringLiteral("Das Projekt p wird gerade gepingt."));
        QVERIFY(QDir(app()).mkpath(QStringLiteral("projekte/q")));
        std::optional<ProjectLock> other;
        QCOMPARE(tryLock(app(), QStringLiteral("q"), other), QString());
        // Destroying the lock object is what lets the project go.
        first.reset();
        QCOMPARE(tryLock(app(), QStringLiteral("p"), second), QString());
        QVERIFY(QFileInfo::exists(app() + QStringLiteral("projekte/p/lauf.lock")));
    }

    // A process that holds the lock and is killed leaves it free.
    void killedHolderLetsGo()
    {
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            std::optional<ProjectLock> held;
            // Taken after the fork, so the lock belongs to the child alone. The result goes to the
            // parent as one byte.
            const char ok = tryLock(app(), QStringLiteral("p"), held).isEmpty() ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        // Blocks until the child has tried the lock, so the parent's own attempt cannot come too
        // early.
        QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(ok, '1');
        std::optional<ProjectLock> lock;
        QCOMPARE(tryLock(app(), QStringLiteral("p"), lock), QStringLiteral("Das Projekt p wird gerade gepingt."));
        // SIGKILL runs no destructors in the child, so the release cannot depend on ProjectLock's
        // own cleanup.
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        // The signal may still be in progress when kill returns. Waiting for the child's end keeps
        // the next attempt from racing with it.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(tryLock(app(), QStringLiteral("p"), lock), QString());
    }

    void folderMissing()
    {
        std::optional<ProjectLock> lock;
        const QString message = tryLock(app(), QStringLiteral("fehlt"), lock);
        QVERIFY2(message.startsWith(QStringLiteral("Datei \"")
                                    + QDir::cleanPath(app() + QStringLiteral("projekte/fehlt/lauf.lock"))
                                    + QStringLiteral("\" kann nicht erstellt werden. ")),
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(tst_ProjectLock)
#include "tst_projectlock.moc"
