// What a browser asks for on the web remote's WebSocket, read from its JSON text against the
// tables of the pages served. Qt Core only, so it can be tested and fuzzed without a window.
#pragma once

#include <QByteArray>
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
    };
    Kind kind = Kind::NotJson;
    const char* reason = nullptr;
    const vex::PageDef* page = nullptr;
    int id = 0;
    int position = 0;
};

// Checks in this order: JSON object, a served page, an integer id, then by type the button, or
// the slider and its position; anything else is an unknown message.
RemoteMessage readRemoteMessage(const QByteArray& utf8,
                                std::span<const vex::PageDef* const> served);
