// vex640-panel's start-up with an observer: the same application object and main window, run
// in the working folder bench_startup made (option.ini points at its loopback listener).

#include <QEvent>
#include <QTimer>
#include <memory>

#include "KTVEX640App.h"
#include "KTVEX640Dlg.h"
#include "ReadyStamp.h"

namespace {

// Ready once pane 0 shows the success text and the window has painted.
class ReadyWatch : public QObject {
public:
    explicit ReadyWatch(CKTVEX640Dlg* dlg) : QObject(dlg), m_dlg(dlg) {
        dlg->installEventFilter(this);
        connect(dlg, &CKTVEX640Dlg::paneTextChanged, this, [this](int pane, const QString& text) {
            if (pane == 0 && text.endsWith(QStringLiteral(" Successfully!"))) {
                m_connected = true;
                Check();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dlg && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            Check();
        }
        return false;
    }

private:
    void Check() {
        if (!m_connected || !m_painted || m_reported) return;
        m_reported = true;
        // After the paint in progress has finished.
        QTimer::singleShot(0, m_dlg, [dlg = m_dlg] {
            PrintReadyStamp();
            dlg->reject();
        });
    }

    CKTVEX640Dlg* m_dlg;
    bool m_connected = false;
    bool m_painted = false;
    bool m_reported = false;
};

}  // namespace

int main(int argc, char** argv) {
    CKTVEX640App app(argc, argv);
    app.SetMainWindowHook([](CKTVEX640Dlg& dlg) { new ReadyWatch(&dlg); });
    return app.Run();
}
