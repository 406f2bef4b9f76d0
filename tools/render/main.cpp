// Renders the main window as the operator sees it, then each page as its navigation button
// shows it (a real press and release on the button), then the Host Settings and About boxes and
// the question a guarded button asks, into OUTDIR as PNG files. Then the operator's view: an input
// pressed before any selection, the selections latched with the routing line, and the link down.
// The window connects to a stand-in device of this program's own on 127.0.0.1, which takes
// everything and answers nothing, and which finally closes the connection.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/aboutdialog.h"
#include "app/hostsettingsdialog.h"
#include "app/mainwindow.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "pages/guardconfirmation.h"
#include "skin/skinbutton.h"

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void sendMouse(QWidget* w, QEvent::Type type, Qt::MouseButtons buttons) {
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier,
                  QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(w, &e);
}

// Press, let it paint held down (which latches it), release over it.
void click(QWidget* w) {
    sendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton);
    settle();
    sendMouse(w, QEvent::MouseButtonRelease, Qt::NoButton);
    settle();
}

bool save(QWidget* w, const QDir& out, const QString& name) {
    settle();
    const QString path = out.filePath(name);
    if (!w->grab().save(path, "PNG")) {
        std::fprintf(stderr, "vex640-render: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Runs the event loop until `done` holds or `ms` have passed.
template <typename Done>
bool waitFor(Done done, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Presses the button `label` of the page shown by the navigation button `navId`.
bool pressOn(MainWindow& window, int navId, const char* label) {
    ControlPage* page = window.pageForButton(navId);
    if (page == nullptr) return false;
    for (const vex::ButtonDef& b : page->def().buttons) {
        if (qstrcmp(b.label, label) != 0) continue;
        if (SkinButton* button = page->button(b.id)) {
            click(button);
            return true;
        }
    }
    std::fprintf(stderr, "vex640-render: no button \"%s\" on page %s\n", label, page->def().name);
    return false;
}

int navIdOf(const vex::PageDef& def) {
    for (const vex::NavButtonDef& d : vex::navButtons())
        if (d.page == &def) return d.id;
    return 0;
}

// The first button of the tables that asks before it sends.
const vex::ButtonDef* firstGuardedButton() {
    for (const vex::PageDef* page : vex::allPages())
        for (const vex::ButtonDef& b : page->buttons)
            if (b.guarded) return &b;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vex640-render OUTDIR\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vex640-render: cannot create %s\n", argv[1]);
        return 1;
    }
    // An empty working folder: no option.ini is read, the Host Settings box shows the defaults
    // and nothing is written anywhere.
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) return 1;

    // The stand-in device: takes what is sent, answers nothing.
    QTcpServer device;
    if (!device.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "vex640-render: cannot listen on 127.0.0.1\n");
        return 1;
    }
    QPointer<QTcpSocket> peer;
    QObject::connect(&device, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = device.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            peer = s;
        }
    });
    {
        QFile ini(QStringLiteral("option.ini"));
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write(QStringLiteral("[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=%1\r\n")
                      .arg(device.serverPort())
                      .toLatin1());
    }

    bool ok = true;
    {
        MainWindow window;
        window.show();
        const QString connected = QStringLiteral("Successfully");
        if (!waitFor([&] { return window.paneText(0).contains(connected) && peer; })) {
            std::fprintf(stderr, "vex640-render: the window did not connect\n");
            return 1;
        }
        ok &= save(&window, out, QStringLiteral("00-main.png"));
        int n = 1;
        for (const vex::NavButtonDef& d : vex::navButtons()) {
            if (d.page == nullptr) continue;
            click(window.navButton(d.id));
            ok &= save(&window, out,
                       QStringLiteral("%1-%2.png")
                           .arg(n++, 2, 10, QLatin1Char('0'))
                           .arg(QString::fromLatin1(d.page->name)));
        }
        {
            HostSettingsDialog hostSet(&window);
            hostSet.show();
            ok &= save(&hostSet, out, QStringLiteral("10-hostset.png"));
            hostSet.close();
        }
        {
            AboutDialog about(&window);
            about.show();
            ok &= save(&about, out, QStringLiteral("11-about.png"));
            about.close();
        }
        if (const vex::ButtonDef* guarded = firstGuardedButton()) {
            GuardConfirmation question(*guarded, &window);
            question.show();
            ok &= save(&question, out, QStringLiteral("12-guard.png"));
            question.close();
        }
        // The operator's view, on the Signal page: an input pressed before any selection is made.
        const int signal = navIdOf(vex::kSignalPage);
        const int effects = navIdOf(vex::kSwitchPage);
        click(window.navButton(signal));
        ok &= pressOn(window, signal, "DVI");
        ok &= save(&window, out, QStringLiteral("13-missing.png"));
        // The marks of the missing choices go by themselves.
        ok &= waitFor([&] { return window.pageForButton(signal)->markedSlots() == 0; });
        // Something sent to each output and an effect chosen, audiovisual and MAIN left latched.
        for (const char* label :
             {"video", "PREVIEW", "VGA", "audio", "PIP", "CV 1", "audiovisual", "MAIN", "DVI"})
            ok &= pressOn(window, signal, label);
        click(window.navButton(effects));
        ok &= pressOn(window, effects, "Fade-in Fade-out");
        click(window.navButton(signal));
        ok &= save(&window, out, QStringLiteral("14-selections.png"));
        // The device goes away; a press then says it was not sent.
        if (peer) peer->close();
        const QString lost = QStringLiteral("lost");
        ok &= waitFor([&] { return window.paneText(0).contains(lost); });
        ok &= pressOn(window, signal, "VGA");
        ok &= save(&window, out, QStringLiteral("15-link-down.png"));
        window.close();
        window.shutDown();
    }
    QDir::setCurrent(QDir::rootPath());
    return ok ? 0 : 1;
}
