// Paints the simulated device: MAIN with its PIP window, PREVIEW, audio, transition, last command.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "tools/sim/simstate.h"

namespace vex::sim {

struct ViewModel {
    SimState state;
    QString address;     // where the simulator listens
    QString connection;  // "client 1 (port 40000), client 2 (port 40002)", "no client", ...
    QString lastString;  // last command string, escaped
    QString lastMeaning;
};

// The simulator's window: paints a ViewModel; also renders one off-screen for snapshots and tests.
class SimViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit SimViewWidget(QWidget* parent = nullptr);
    void setModel(const ViewModel& m);
    const ViewModel& model() const { return m_model; }
    QSize sizeHint() const override { return {960, 600}; }

    // The whole view drawn into `target` (also used for snapshots).
    static void paintView(QPainter& p, const QRect& target, const ViewModel& m);
    static QImage renderImage(const ViewModel& m, QSize size = {960, 600});
    // Where MAIN's picture and its PIP window are drawn in a view of `size` (for tests).
    static QRect mainPictureRect(QSize size);
    static QRect pipRect(const QRect& picture, const SimState& s);
    static QColor borderColour(const char* name);
    // The line under the last command: OSD, buttons, EDID, background and the counters.
    static QString summaryLine(const SimState& s);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ViewModel m_model;
};

}  // namespace vex::sim
