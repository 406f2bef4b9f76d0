// Fuzzes the reading of the browsers' WebSocket messages with arbitrary text, against every
// page's tables: nothing may crash, and what is let through names a control the page has, a
// slider position within its range, and a page that is served.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pages/core/pagetable.h"
#include "remote/remotemessage.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The protocol's own bound on a message.
    if (size > 4096) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::span<const vex::PageDef* const> all = vex::allPages();
    // The first page alone is served too: no other page may be let through then.
    const QStringList offered{QStringLiteral("Morning"), QStringLiteral("Abend \u00fc")};
    for (const std::span<const vex::PageDef* const> served : {all, all.first(1)}) {
        const RemoteMessage m = readRemoteMessage(text, served, offered);
        switch (m.kind) {
            case RemoteMessage::Kind::NotJson:
                break;
            case RemoteMessage::Kind::Refused:
                check(m.reason != nullptr);
                break;
            case RemoteMessage::Kind::Press:
                check(m.page != nullptr && vex::findButton(*m.page, m.id) != nullptr);
                check(m.page == served.front() || served.size() > 1);
                break;
            case RemoteMessage::Kind::Slider: {
                check(m.page != nullptr);
                const vex::SliderDef* s = vex::findSlider(*m.page, m.id);
                check(s != nullptr && m.position >= s->min && m.position <= s->max);
                check(m.page == served.front() || served.size() > 1);
                break;
            }
            case RemoteMessage::Kind::Recall:
                check(offered.contains(m.scene));
                break;
        }
    }
    return 0;
}
