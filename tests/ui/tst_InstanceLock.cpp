// The single-instance lock: a second lock fails while the first is held, in this process
// or another, and works again once the holder has let go or ended, however it ended.

#include "support/UiTestMain.h"
#include "ui/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuzozav;
using Result = InstanceLock::Result;

// Tests a single-instance lock over one lock file in a temporary folder. Each slot builds locks on
// the same path and checks what TryLock returns (Acquired, HeldElsewhere or Unavailable) and what
// isHeld reports. The holder may be another object in this process, an object that was released or
// destroyed, or a forked child that takes flock itself and is then killed. Other slots check that
// DefaultPath prefers an absolute XDG_RUNTIME_DIR and otherwise falls back to a private folder
// under /tmp named by user id. They also check that PrivateFolder refuses folders that others can
// write to, and symbolic links.
class InstanceLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void second_lock_fails_while_first_is_held();
    void lock_works_again_after_release();
    void lock_works_again_after_holder_is_destroyed();
    void taking_a_held_lock_again_keeps_it();
    void lock_held_by_a_killed_process_is_free();
    void unusable_lock_file_is_unavailable_data();
    void unusable_lock_file_is_unavailable();
    void default_path_is_in_the_runtime_folder();
    void default_path_without_runtime_folder_is_private_in_tmp();
    void private_folder_refuses_shared_or_linked_folders();

private:
    QString lockPath() const { return m_folder.filePath(QStringLiteral("Zuzozav")); }
    // encodeName gives the path bytes in the file-system encoding, since InstanceLock takes a
    // std::string.
    std::string lockPathBytes() const { return QFile::encodeName(lockPath()).toStdString(); }
    QTemporaryDir m_folder;
};

void InstanceLockTest::second_lock_fails_while_first_is_held() {
    InstanceLock first(lockPathBytes());
    InstanceLock second(lockPathBytes());
    QCOMPARE(first.TryLock(), Result::Acquired);
    QVERIFY(first.isHeld());
    QCOMPARE(second.TryLock(), Result::HeldElsewhere);
    QVERIFY(!second.isHeld());
    QCOMPARE(second.TryLock(), Result::HeldElsewhere);
}

void InstanceLockTest::lock_works_again_after_release() {
    InstanceLock first(lockPathBytes());
    InstanceLock second(lockPathBytes());
    QCOMPARE(first.TryLock(), Result::Acquired);
    first.Release();
    QVERIFY(!first.isHeld());
    QCOMPARE(second.TryLock(), Result::Acquired);
    // The released object now gets HeldElsewhere, so Release really gave the lock up and the
    // second object holds it.
    QCOMPARE(first.TryLock(), Result::HeldElsewhere);
}

void InstanceLockTest::lock_works_again_after_holder_is_destroyed() {
    {
        InstanceLock first(lockPathBytes());
        QCOMPARE(first.TryLock(), Result::Acquired);
    }
    InstanceLock next(lockPathBytes());
    QCOMPARE(next.TryLock(), Result::Acquired);
}

void InstanceLockTest::taking_a_held_lock_again_keeps_it() {
    InstanceLock lock(lockPathBytes());
    QCOMPARE(lock.TryLock(), Result::Acquired);
    // Retaking returns Acquired, not HeldElsewhere, and the other object still fails after it, so
    // retaking did not drop the lock.
    QCOMPARE(lock.TryLock(), Result::Acquired);
    InstanceLock other(lockPathBytes());
    QCOMPARE(other.TryLock(), Result::HeldElsewhere);
}

void InstanceLockTest::lock_held_by_a_killed_process_is_free() {
    const QByteArray path = QFile::encodeName(lockPath());
    // The pipe makes the parent wait until the child has tried flock, so the check below does not
    // race the child.
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only system calls here: the child of a threaded process must not allocate.
        const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The child sends '1' only when the file opened and the non-blocking exclusive flock
        // succeeded.
        const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) {
            _exit(1);
        }
        // The child keeps the lock until SIGKILL, so it ends without any cleanup of its own.
        for (;;) {
            pause();
        }
    }
    // Closing the parent's write end makes read return 0 rather than block if the child dies
    // before writing.
    close(ready[1]);
    char ok = 0;
    QCOMPARE(read(ready[0], &ok, 1), ssize_t{1});
    close(ready[0]);
    QCOMPARE(ok, '1');

    InstanceLock lock(lockPathBytes());
    QCOMPARE(lock.TryLock(), Result::HeldElsewhere);
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, the kernel has dropped its flock, so the next TryLock gets
    // Acquired.
    QCOMPARE(waitpid(child, &status, 0), child);
    QCOMPARE(lock.TryLock(), Result::Acquired);
}

void InstanceLockTest::unusable_lock_file_is_unavailable_data() {
    QTest::addColumn<QString>("kind");
    // For "empty" neither branch below sets a path, so InstanceLock gets an empty string.
    QTest::newRow("no path") << "empty";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("symbolic link") << "link";
}

void InstanceLockTest::unusable_lock_file_is_unavailable() {
    QFETCH(QString, kind);
    std::string path;
    const QString target = m_folder.filePath(QStringLiteral("target"));
    if (kind == QLatin1String("missing")) {
        // This folder is never created, so the file cannot be opened.
        path = lockPathBytes() + "-folder/Zuzozav";
    } else if (kind == QLatin1String("link")) {
        // A lock file planted as a link must not make the program create or lock its target.
        QVERIFY(QFile::link(target, lockPath() + QStringLiteral("-link")));
        path = lockPathBytes() + "-link";
    }
    InstanceLock lock(path);
    QCOMPARE(lock.TryLock(), Result::Unavailable);
    QVERIFY(!lock.isHeld());
    // Nothing may be created through the link at its target.
    QVERIFY(!QFile::exists(target));
}

void InstanceLockTest::default_path_is_in_the_runtime_folder() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4321");
    QCOMPARE(InstanceLock::DefaultPath(), std::string("/run/user/4321/Zuzozav"));
    qputenv("XDG_RUNTIME_DIR", saved);
}

void InstanceLockTest::default_path_without_runtime_folder_is_private_in_tmp() {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // For example, uid 1000 gives /tmp/zuzozav-1000/Zuzozav.
    const std::string expected = "/tmp/zuzozav-" + std::to_string(getuid()) + "/Zuzozav";
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(InstanceLock::DefaultPath(), expected);
    // A relative runtime folder counts as unset.
    qputenv("XDG_RUNTIME_DIR", "relative/run"); // to be ignored
    QCOMPARE(InstanceLock::DefaultPath(), expected);
    qputenv("XDG_RUNTIME_DIR", saved);
    struct stat st {};
    // lstat keeps a link from passing as a folder; a zero mode & 077 means group and others have
    // no access.
    QCOMPARE(lstat(("/tmp/zuzozav-" + std::to_string(getuid())).c_str(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 077, 0u);
}

void InstanceLockTest::private_folder_refuses_shared_or_linked_folders() {
    const std::string fresh = QFile::encodeName(m_folder.filePath("fresh")).toStdString();
    // A folder that does not exist yet is created and its path returned unchanged.
    QCOMPARE(InstanceLock::PrivateFolder(fresh), fresh);
    struct stat st {};
    QCOMPARE(stat(fresh.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u);

    const std::string shared = QFile::encodeName(m_folder.filePath("shared")).toStdString();
    QCOMPARE(mkdir(shared.c_str(), 0700), 0);
    // chmod after mkdir sets all bits, which the umask could have cleared from mkdir's mode.
    QCOMPARE(chmod(shared.c_str(), 0777), 0);
    QCOMPARE(InstanceLock::PrivateFolder(shared), std::string());

    const std::string linked = QFile::encodeName(m_folder.filePath("linked")).toStdString();
    // The link points at the good private folder, yet it is still refused.
    QCOMPARE(symlink(fresh.c_str(), linked.c_str()), 0);
    QCOMPARE(InstanceLock::PrivateFolder(linked), std::string());
}

ZUZOZAV_UI_TEST_MAIN(InstanceLockTest)
#include "tst_InstanceLock.moc"
