// What a browser asks for on the web remote's WebSocket, read from its JSON text against the
// tables of the pages served. Qt Core only, so it can be tested and fuzzed without a window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <span>

namespace vex {
struct PageDef;
}

struct RemoteMessage {
    enum class Kind {
        NotJson,  // not a JSON object: the connection is closed
        Refused,  // answered with "refused" and `reason`
        Press,    // a button of `page`, by `id`
        Slider,   // a slider of `page`, by `id`, to `position` (within the slider's range)
        Recall,   // the scene named `scene`, one of those offered
    };
    // A scene name as offered is at most 64 characters; anything longer is no offered name and
    // is not compared.
    static constexpr int kMaxSceneNameUnits = 128;
    Kind kind = Kind::NotJson;
    const char* reason = nullptr;
    const vex::PageDef* page = nullptr;
    int id = 0;
    int position = 0;
    QString scene;
};

// Checks in this order: JSON object; a "recall" needs a string name, bounded, that is one of
// `scenes` (exactly); any other type a served page, an integer id, then by type the button, or
// the slider and its position; anything else is an unknown message.
RemoteMessage readRemoteMessage(const QByteArray& utf8, std::span<const vex::PageDef* const> served,
                                const QStringList& scenes = {});
