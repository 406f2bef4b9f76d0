// Renders the main window as the operator sees it, then each page as its navigation button
// shows it (a real press and release on the button), then the Host Settings and About boxes and
// the question a guarded button asks, into OUTDIR as PNG files. The main window starts offline: no
// worker, no connection.

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointingDevice>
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

    bool ok = true;
    {
        MainWindow window(nullptr, MainWindow::StartMode::Offline);
        window.show();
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
        window.close();
        window.shutDown();
    }
    QDir::setCurrent(QDir::rootPath());
    return ok ? 0 : 1;
}
