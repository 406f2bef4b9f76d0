#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

class QWidget;

// A small tooltip control with one tool covering a rectangle of one widget. It watches the
// widget's events (the relay) and shows the text with QToolTip once the pointer has rested on
// the tool for the initial delay; the tip goes after the auto-pop delay, on leave or on a press.
// Re-entering soon after a tip was shown uses the shorter reshow delay.
class CToolTipCtrl : public QObject {
    Q_OBJECT
public:
    explicit CToolTipCtrl(QWidget* owner);
    ~CToolTipCtrl() override;

    // One tool: the rectangle (owner coordinates) where the text shows.
    void AddTool(const QRect& rect, const QString& text);
    int GetToolCount() const { return m_hasTool ? 1 : 0; }
    void UpdateTipText(const QString& text);
    QString Text() const { return m_text; }
    QRect ToolRect() const { return m_rect; }

    // Automatic delays from one value: initial = ms, auto-pop = 10 x ms, reshow = ms / 5.
    void SetDelayTime(int ms);
    int InitialDelay() const { return m_initial; }
    int AutoPopDelay() const { return m_autoPop; }
    int ReshowDelay() const { return m_reshow; }

    void Activate(bool active);
    bool IsActive() const { return m_active; }

    // Refreshes a tip that is on show (text changes take effect at once), or starts the delay
    // when the pointer is already on the owner.
    void Update();
    bool IsShowing() const { return m_showing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Arm();
    void Pop();
    void Hide();

    QWidget* m_owner;
    QString m_text;
    QRect m_rect;
    bool m_hasTool = false;
    bool m_active = true;
    bool m_showing = false;
    int m_initial = 500;
    int m_autoPop = 5000;
    int m_reshow = 100;
    QTimer m_showTimer;
    QElapsedTimer m_sinceHidden;
};
