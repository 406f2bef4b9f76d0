// A Qt window of the panel's client size with one line of text in a QLabel in a QStatusBar:
// reports the first paint of that text and quits. Unlike the bare window it pays for the font
// system's first use, as every window that shows text does.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include "bench/app/readystamp.h"

namespace {

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* watched) : QObject(watched) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_painted) return false;
        m_painted = true;
        // After the paint in progress has finished.
        QTimer::singleShot(0, qApp, [] {
            printReadyStamp();
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("text"));
    // MainWindow::kClientWidth x kClientHeight, the status bar's 19 px at the bottom.
    w.setFixedSize(800, 518);
    auto* bar = new QStatusBar(&w);
    bar->setSizeGripEnabled(false);
    bar->setGeometry(0, 499, 800, 19);
    auto* label = new QLabel(QStringLiteral("Connecting to host:127.0.0.1..."));
    bar->addWidget(label);
    new FirstPaintWatch(label);
    w.show();
    return app.exec();
}
