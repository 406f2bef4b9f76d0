/*
 * Turns a scene's name into a run of timed sends. recall() reads the file and makes sure there is
 * something to send before it touches a running recall; sendNext() then sends one string per call
 * and arms the single-shot timer that calls it again. m_recall is the running state: finishing,
 * failing and stop() all reset it, so null means idle. Where a run's end emits both signals,
 * report() comes before finished().
 */
#include "app/scenerunner.h"

#include <QStringList>
#include <utility>

#include "model/scene.h"
#include "model/scenerecall.h"
#include "model/sentmodelsink.h"
#include "settings/panelsettings.h"
#include "settings/scenestore.h"

namespace {

// The key of a reading problem: "pip-h-size=150: out of range ..." -> "pip-h-size".
QString problemKey(const std::string& problem) {
    const QString text = QString::fromStdString(problem);
    const qsizetype end = text.indexOf(QLatin1Char('='));
    // Text without '=', or with nothing before it, is kept whole, so the problem is still named
    // among the skipped keys.
    return end > 0 ? text.left(end) : text;
}

}  // namespace

SceneRunner::SceneRunner(vex::model::SentModelSink* sink, std::string scenesPath,
                         std::string settingsPath, QObject* parent)
    : QObject(parent),
      m_sink(sink),
      m_scenesPath(std::move(scenesPath)),
      m_settingsPath(std::move(settingsPath)) {
    // Single shot: the gap starts anew after each send, so timeouts cannot pile up behind a slow
    // one.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SceneRunner::sendNext);
}

// Defined here, where SceneRecall is a complete type, as the unique_ptr needs to delete it.
SceneRunner::~SceneRunner() = default;

bool SceneRunner::isRunning() const {
    return m_recall && !m_recall->finished();
}

void SceneRunner::stop() {
    m_timer.stop();
    m_recall.reset();
}

bool SceneRunner::recall(const QString& name) {
    vex::SceneFile file;
    std::string why;
    // Only Failed ends here; a Missing file goes on to the lookup below.
    if (vex::SceneStore::load(m_scenesPath, file, &why) == vex::ProfileFile::LoadResult::Failed) {
        emit report(QString::fromStdString(why));
        return false;
    }
    const vex::StoredScene* stored = file.find(name.toStdString());
    if (stored == nullptr) {
        emit report(QStringLiteral("no scene \"%1\" in %2")
                        .arg(name, QString::fromLatin1(vex::kScenesFileName)));
        return false;
    }
    const vex::model::SceneReading reading = vex::model::readScene(stored->values);
    std::vector<vex::model::RecallStep> plan = vex::model::recallPlan(reading.scene);
    const QString storedName = QString::fromStdString(stored->name);
    if (plan.empty()) {
        emit report(QStringLiteral("scene \"%1\" holds nothing to send").arg(storedName));
        return false;
    }

    // The newer press wins: what the old recall had left is not sent, and the operator is told.
    if (isRunning()) {
        // Name and rest are taken before stop(), which drops the plan that notSentText() reads.
        const QString old = m_name;
        const QString left = notSentText();
        stop();
        emit report(QStringLiteral("recall of \"%1\" stopped for \"%2\": not sent: %3")
                        .arg(old, storedName, left));
        emit finished(false);
    }

    QStringList skipped;
    for (const std::string& problem : reading.problems) skipped << problemKey(problem);
    for (const std::string& key : reading.unknownKeys) skipped << QString::fromStdString(key);
    m_skipped = skipped.join(QStringLiteral(", "));
    m_name = storedName;
    m_gapMs = vex::PanelSettings::load(m_settingsPath).recallGapMs;
    m_recall = std::make_unique<vex::model::SceneRecall>(std::move(plan), m_sink);
    sendNext();
    // True even when the first send fell short: sendNext() has then reported that itself.
    return true;
}

void SceneRunner::sendNext() {
    if (!m_recall) return;
    m_recall->sendNext();
    if (m_recall->failed()) {
        const QString left = notSentText();
        // Reset before the signals, so a slot that asks isRunning() gets false.
        m_recall.reset();
        emit report(QStringLiteral("recall stopped: not sent: %1").arg(left));
        emit finished(false);
        return;
    }
    if (!m_recall->finished()) {
        m_timer.start(m_gapMs);
        return;
    }
    m_recall.reset();
    emit report(m_skipped.isEmpty()
                    ? QStringLiteral("scene \"%1\" recalled").arg(m_name)
                    : QStringLiteral("scene \"%1\" recalled; skipped: %2").arg(m_name, m_skipped));
    emit finished(true);
}

QString SceneRunner::notSentText() const {
    QStringList keys;
    if (!m_recall) return {};
    if (m_recall->failed()) {
        for (vex::model::Part part : m_recall->partsNotSent())
            keys << QString::fromLatin1(vex::model::scenePartKey(part));
        return keys.join(QStringLiteral(", "));
    }
    // Stopped while running: every part from the next string on.
    const auto& plan = m_recall->plan();
    // Several strings may belong to one part: with a plan for effect, speed, speed and one string
    // sent, i runs over 1 and 2 and "speed" is listed once.
    for (std::size_t i = m_recall->sentCount(); i < plan.size(); ++i) {
        const QString key = QString::fromLatin1(vex::model::scenePartKey(plan[i].part));
        if (!keys.contains(key)) keys << key;
    }
    return keys.join(QStringLiteral(", "));
}
