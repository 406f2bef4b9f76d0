// A save the operator asked for that cannot be made says so where it was asked, and nothing acts
// as if it had been made: Host Settings stays open with the typed address and the reason, and
// the panel stays on the device option.ini names; "Reconnect automatically" goes back and the
// reason pane says why. Each fault is real: the folder read-only (a bind mount in the test's
// own mount namespace) or another writer holding the settings lock.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/hostsettingsdialog.h"
#include "app/mainwindow.h"
#include "pages/core/navtable.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;
using Outcome = HostSettingsDialog::Outcome;

namespace {

// Set in main(), before any thread exists: the mount namespace is the process's own.
bool g_privateMounts = false;

enum class Fault { ReadOnlyFolder, Busy };

// Makes a fault on the working folder for its lifetime.
class FolderFault {
public:
    FolderFault(Fault fault, const std::string& folder) : m_fault(fault), m_folder(folder) {
        if (fault == Fault::ReadOnlyFolder) {
            m_ok = g_privateMounts &&
                   ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0 &&
                   // The working folder is the one under the mount from here on.
                   ::chdir(folder.c_str()) == 0;
        } else {
            // The writers' lock is on the folder; an open file description of our own holds it.
            m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            m_ok = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
        }
    }
    ~FolderFault() {
        if (m_fault == Fault::ReadOnlyFolder) {
            [[maybe_unused]] const int moved = ::chdir("/");
            ::umount2(m_folder.c_str(), MNT_DETACH);
            [[maybe_unused]] const int back = ::chdir(m_folder.c_str());
        } else if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool isValid() const { return m_ok; }

private:
    Fault m_fault;
    std::string m_folder;
    bool m_ok = false;
    int m_fd = -1;
};

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestSaveFailures : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    void hostSettingsStayOpenWithTheReason_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder")
            << Fault::ReadOnlyFolder
            << QStringLiteral("Not saved: cannot write option.ini: Read-only file system");
        QTest::newRow("another writer")
            << Fault::Busy << QStringLiteral("Not saved: option.ini is busy");
    }
    void hostSettingsStayOpenWithTheReason() {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        LoopbackListener first, second;
        m_folder->writeOptionIni("127.0.0.1", first.port());
        const std::string fileBefore = m_folder->readFile("option.ini");
        auto panel = startPanel();
        QVERIFY(panel);
        QVERIFY(first.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        PaneLog log(panel.get());

        FolderFault made(fault, m_folder->path());
        if (fault == Fault::ReadOnlyFolder && !made.isValid())
            QSKIP("no mount namespace of our own (needs root)");
        QVERIFY(made.isValid());

        bool ran = false;
        whenShown<HostSettingsDialog>([&](HostSettingsDialog* d) {
            ran = true;
            QVERIFY(QTest::qWaitForWindowActive(d));
            QCOMPARE(d->saveErrorLabel(), nullptr);
            replacePort(d, QString::number(second.port()));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            // Still there, the typed port kept, the reason shown.
            QVERIFY(d->isVisible());
            QCOMPARE(d->outcome(), Outcome::None);
            QCOMPARE(d->portEdit()->text(), QString::number(second.port()));
            QVERIFY(d->saveErrorLabel() != nullptr && d->saveErrorLabel()->isVisible());
            QCOMPARE(d->saveErrorLabel()->text(), reason);
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        QTest::mouseClick(panel->navButton(vex::kHostSettingsButtonId), Qt::LeftButton);
        QVERIFY(ran);

        QTest::qWait(300);  // room for a reconnection that must not happen
        QCOMPARE(m_folder->readFile("option.ini"), fileBefore);
        QVERIFY(log.texts(0).isEmpty());
        QCOMPARE(panel->paneText(0), kSuccess);
        QCOMPARE(first.openCount(), 1);
        QCOMPARE(second.acceptedCount(), 0);
    }

    void autoReconnectGoesBackWithTheReason_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder")
            << Fault::ReadOnlyFolder
            << QStringLiteral("Not saved: cannot write option.ini: Read-only file system");
        QTest::newRow("another writer")
            << Fault::Busy << QStringLiteral("Not saved: option.ini is busy");
    }
    void autoReconnectGoesBackWithTheReason() {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        LoopbackListener device;
        m_folder->writeOptionIni("127.0.0.1", device.port());
        const std::string fileBefore = m_folder->readFile("option.ini");
        auto panel = startPanel();
        QVERIFY(panel);
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        QAction* entry = panel->autoReconnectAction();
        QVERIFY(!entry->isChecked());
        {
            FolderFault made(fault, m_folder->path());
            if (fault == Fault::ReadOnlyFolder && !made.isValid())
                QSKIP("no mount namespace of our own (needs root)");
            QVERIFY(made.isValid());
            // As the menu does it: the entry checks itself, then the window acts.
            entry->trigger();
            QTRY_COMPARE(panel->paneText(StatusPane::Reason), reason);
            QVERIFY(!entry->isChecked());
            QVERIFY(!panel->autoReconnect());
            QCOMPARE(m_folder->readFile("option.ini"), fileBefore);
        }
        // With the fault gone the same press is stored, and the reason pane is cleared.
        entry->trigger();
        QTRY_VERIFY(panel->autoReconnect());
        QVERIFY(entry->isChecked());
        QVERIFY(vex::HostSettings::load().autoReconnect);
        QCOMPARE(panel->paneText(StatusPane::Reason), QString());
        QCOMPARE(panel->paneText(0), kSuccess);
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

int main(int argc, char** argv) {
    // A mount namespace of the process's own, so that its read-only mounts touch nothing
    // outside; only possible while the process has a single thread.
    g_privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QApplication app(argc, argv);
    TestSaveFailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefailures.moc"
