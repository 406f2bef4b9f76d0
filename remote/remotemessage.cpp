/*
 * Turns a browser's JSON text into a checked request or a refusal with a reason. A recall is
 * settled against the scene list alone; other types first need a served page and an integer id,
 * which press and slider then look up in that page's table. Nothing is carried out here, and no
 * state is kept between calls.
 */
#include "remote/remotemessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

#include "pages/core/pagetable.h"

namespace {

// JSON numbers arrive as doubles: 3.0 passes, 3.5 and "3" do not. The range is checked before the
// cast, which would be undefined for a value no int can hold.
bool integerOf(const QJsonValue& value, int* out) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(d);
    return true;
}

// Only the pointer is kept, so `why` must outlive the message; the callers pass string literals.
RemoteMessage refused(const char* why) {
    RemoteMessage m;
    m.kind = RemoteMessage::Kind::Refused;
    m.reason = why;
    return m;
}

}  // namespace

RemoteMessage readRemoteMessage(const QByteArray& utf8, std::span<const vex::PageDef* const> served,
                                const QStringList& scenes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // A default RemoteMessage has the kind NotJson.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject o = doc.object();
    const QString type = o.value(QLatin1String("type")).toString();
    if (type == QLatin1String("recall")) {
        const QJsonValue name = o.value(QLatin1String("name"));
        if (!name.isString()) return refused("no scene name");
        const QString text = name.toString();
        // Counted in UTF-16 units: 64 characters that each need a surrogate pair take 128.
        if (text.size() > RemoteMessage::kMaxSceneNameUnits) return refused("scene name too long");
        if (!scenes.contains(text)) return refused("no such scene");
        RemoteMessage m;
        m.kind = RemoteMessage::Kind::Recall;
        m.scene = text;
        return m;
    }
    const QString pageName = o.value(QLatin1String("page")).toString();
    RemoteMessage m;
    for (const vex::PageDef* p : served) {
        if (p != nullptr && QLatin1String(p->name) == pageName) {
            m.page = p;
            break;
        }
    }
    // An unknown type that names no served page is answered with this reason, not with "unknown
    // message".
    if (m.page == nullptr) return refused("no such page");
    if (!integerOf(o.value(QLatin1String("id")), &m.id)) return refused("no control id");
    if (type == QLatin1String("press")) {
        if (vex::findButton(*m.page, m.id) == nullptr) return refused("no such button");
        m.kind = RemoteMessage::Kind::Press;
        return m;
    }
    if (type == QLatin1String("slider")) {
        const vex::SliderDef* s = vex::findSlider(*m.page, m.id);
        if (s == nullptr) return refused("no such slider");
        if (!integerOf(o.value(QLatin1String("position")), &m.position) || m.position < s->min ||
            m.position > s->max)
            return refused("position out of range");
        m.kind = RemoteMessage::Kind::Slider;
        return m;
    }
    return refused("unknown message");
}
