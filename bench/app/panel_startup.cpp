// vex640-panel's start-up with an observer: the same launcher and main window, run in the
// working folder bench_startup made (option.ini points at its loopback listener).

#include <QEvent>
#include <QTimer>
#include <memory>

#include "app/mainwindow.h"
#include "app/panellauncher.h"
#include "bench/app/readystamp.h"

namespace {

// Ready once pane 0 shows the success text and the window has painted.
class ReadyWatch : public QObject {
public:
    explicit ReadyWatch(MainWindow* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
        connect(window, &MainWindow::paneTextChanged, this, [this](int pane, const QString& text) {
            if (pane == 0 && text.endsWith(QStringLiteral(" Successfully!"))) {
                m_connected = true;
                check();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            check();
        }
        return false;
    }

private:
    void check() {
        if (!m_connected || !m_painted || m_reported) return;
        m_reported = true;
        // After the paint in progress has finished.
        QTimer::singleShot(0, m_window, [window = m_window] {
            printReadyStamp();
            window->reject();
        });
    }

    MainWindow* m_window;
    bool m_connected = false;
    bool m_painted = false;
    bool m_reported = false;
};

}  // namespace

int main(int argc, char** argv) {
    PanelLauncher launcher(argc, argv);
    launcher.setMainWindowHook([](MainWindow& window) { new ReadyWatch(&window); });
    return launcher.run();
}
