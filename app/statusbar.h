// The main window's status bar: a row of fixed-width panes with sunken borders that never
// stretch, each showing one line of plain text. A text wider than its pane is shown cut short
// with an ellipsis and whole in the pane's tooltip; the bar keeps it whole.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

class StatusBar : public QWidget {
    Q_OBJECT
public:
    // How a pane stands out: Alarm red, Warning amber, Normal as the rest of the bar.
    enum class Tone { Normal, Warning, Alarm };

    explicit StatusBar(QWidget* parent = nullptr);

    // Replaces the panes, left to right, widths in pixels; every pane starts with empty text.
    void setPaneWidths(const std::vector<int>& widths);
    int paneCount() const { return static_cast<int>(m_panes.size()); }
    int paneWidth(int pane) const;
    // Out-of-range panes are ignored (set) or empty (read). The text is kept whole.
    void setPaneText(int pane, const QString& text);
    QString paneText(int pane) const;
    // What the pane shows of its text now: the text, or its start and an ellipsis.
    QString shownText(int pane) const;
    QLabel* pane(int pane) const;

    void setPaneTone(int pane, Tone tone);
    Tone paneTone(int pane) const;

    // The pane width in which `text` shows whole in the bar's font, with room at its right
    // (kTextRoom) so that no glyph comes near the frame.
    int widthFor(const QString& text) const;
    // The pixels a text's glyphs take from the pen's start: the advance, or the ink where a last
    // glyph reaches past it.
    static int inkWidth(const QFontMetrics& metrics, const QString& text);
    // Whether inkWidth(metrics, text) <= width; most often told by the advance alone.
    static bool inkFits(const QFontMetrics& metrics, const QString& text, int width);

    // Height the bar takes at the bottom of its parent.
    static constexpr int kHeight = 19;
    // Left of the text inside the frame, and free pixels kept after its last glyph.
    static constexpr int kIndent = 2;
    static constexpr int kTextRoom = 4;

private:
    struct Pane {
        QLabel* label;
        QString text;
        Tone tone = Tone::Normal;
    };
    void showText(Pane& pane);

    std::vector<Pane> m_panes;
};
