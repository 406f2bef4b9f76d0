// Paints the simulated device: MAIN with its PIP window, PREVIEW, audio, transition, last command.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "SimState.h"

namespace vex::sim {

struct ViewModel {
    DeviceState state;
    QString address;     // where the simulator listens
    QString connection;  // "panel 127.0.0.1:40000", "no panel", ...
    QString lastString;  // last command string, escaped
    QString lastMeaning;
};

class SimViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit SimViewWidget(QWidget* parent = nullptr);
    void SetModel(const ViewModel& m);
    const ViewModel& Model() const { return model_; }
    QSize sizeHint() const override { return {960, 600}; }

    // The whole view drawn into `target` (also used for snapshots).
    static void Paint(QPainter& p, const QRect& target, const ViewModel& m);
    static QImage Render(const ViewModel& m, QSize size = {960, 600});
    // Where MAIN's picture and its PIP window are drawn in a view of `size` (for tests).
    static QRect MainPictureRect(QSize size);
    static QRect PipRect(const QRect& picture, const DeviceState& s);
    static QColor BorderColour(const char* name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ViewModel model_;
};

}  // namespace vex::sim
