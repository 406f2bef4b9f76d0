// Recalls a scene of scenes.ini in the panel: the scene's strings go one at a time through the
// window's SentModelSink, the first at once and each next after RecallGapMs (option.ini,
// [Panel]) on a timer, so each one updates the sent model and the routing line as a press does
// while the window stays live. The window's Scenes dialog, Ctrl+1 to Ctrl+9 and the browsers all
// recall through the one runner of the window.
//
// One recall at a time: a recall asked for while another runs stops the one running (its
// strings not yet sent are not sent) and says so, then starts the new one. The operator pressed
// the newer scene last, so it is the one that must end up on the device.
//
// Each outcome is one line for the window's reason pane (report()):
//   scene "Morning" recalled
//   scene "Morning" recalled; skipped: pip-h-size, colour        (keys it could not read)
//   recall stopped: not sent: main, pip, effect                     (a send fell short)
//   recall of "Morning" stopped for "Night": not sent: effect, speed
//   no scene "Morning" in scenes.ini / scene "Empty" holds nothing to send / cannot read ...
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

namespace vex::model {
class SceneRecall;
class SentModelSink;
}  // namespace vex::model

class SceneRunner : public QObject {
    Q_OBJECT
public:
    // Scenes are read from scenesPath, the gap from settingsPath, both at each recall.
    SceneRunner(vex::model::SentModelSink* sink, std::string scenesPath, std::string settingsPath,
                QObject* parent = nullptr);
    ~SceneRunner() override;

    // Reads the file now and starts the scene's recall (the first string is sent before this
    // returns). False when nothing was started: no such scene, an unreadable file, nothing to
    // send; report() has said why.
    bool recall(const QString& name);
    // Stops a running recall without a word (the window is going away).
    void stop();
    bool isRunning() const;
    // The scene being recalled, or the last one.
    QString sceneName() const { return m_name; }
    int gapMs() const { return m_gapMs; }

signals:
    // What became of a recall, in one line; "" is never reported.
    void report(const QString& text);
    // A recall ended: every string sent (ok) or stopped by a send that fell short.
    void finished(bool ok);

private:
    void sendNext();
    QString notSentText() const;

    vex::model::SentModelSink* m_sink;
    std::string m_scenesPath;
    std::string m_settingsPath;
    std::unique_ptr<vex::model::SceneRecall> m_recall;
    QTimer m_timer;
    QString m_name;
    QString m_skipped;  // keys of the running scene that are not sent, for the last word
    int m_gapMs = 0;
};
