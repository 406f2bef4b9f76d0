// A bare Qt window of the panel's client size: reports its first paint and quits.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "bench/app/readystamp.h"

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().window());
        if (m_painted) return;
        m_painted = true;
        QTimer::singleShot(0, qApp, [] {
            printReadyStamp();
            QCoreApplication::quit();
        });
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow w;
    w.setWindowTitle(QStringLiteral("bare"));
    // MainWindow::kClientWidth x kClientHeight: the pages, then the status bar below them.
    w.setFixedSize(800, 518);
    w.show();
    return app.exec();
}
