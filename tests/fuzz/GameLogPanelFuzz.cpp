// Fuzz target: the saved log panels ("clog") and the conversation panel ("gamedialog"). A refused
// load keeps the panel's rows; a taken log saves at most the bytes it read, and those
// load and save again unchanged.
#include "FuzzTarget.h"
#include "gui/GameDialog.h"
#include "gui/GameLog.h"
#include "gui/HudText.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_frame.h"
#include "kmgen_lib/csb.h"

#include <cstring>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

const char* const kKept = "<sfh><cf>kept</cf></sfh>";

template <class Panel> bool Load(Panel& panel, const uint8_t* data, size_t size, int32_t& used)
{
    km::_datastream input(data, static_cast<int32_t>(size));
    km::_exception::TryScope scope;
    try {
        const bool loaded = panel.load(input);
        used = input.getPos();
        return loaded;
    } catch (const km::_exception&) {
        return false;
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    km::_frame::contentFactory_set(km::CreateHudTextContent);
    km::CGameLog log;
    log.addText("<sfh custom=Gf><cf>[f:2]one[/f] [i:3010] [u]two[/u]</cf></sfh>");
    log.addText("<blank fixheight=6 custom=e1500/>");
    log.rowTimers[0] = 0;
    log.update(40);
    km::_datastream a(256);
    log.save(a);
    seeds.emplace_back(reinterpret_cast<const char*>(a.getBuffer()), static_cast<size_t>(a.getPos()));
    km::CGameDialog dialog;
    dialog.addText("<sfh><cf>hello</cf></sfh>");
    dialog.setSpeaker(2);
    dialog.update(300);
    dialog.setSpeaker(1);
    km::_datastream b(256);
    dialog.save(b);
    seeds.emplace_back(reinterpret_cast<const char*>(b.getBuffer()), static_cast<size_t>(b.getPos()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    km::_frame::contentFactory_set(km::CreateHudTextContent);
    km::CGameLog log;
    log.addText(kKept);
    int32_t used = 0;
    if (Load(log, data, size, used)) {
        // The counter's flags come back as 0 or 1 and rows end at a zero byte; from then on the
        // bytes are stable.
        km::_datastream first(256);
        log.save(first);
        KM_FUZZ_CHECK(first.getPos() <= used); // a row ends at a zero byte
        km::CGameLog again;
        int32_t againUsed = 0;
        KM_FUZZ_CHECK(Load(again, first.getBuffer(), static_cast<size_t>(first.getPos()), againUsed));
        km::_datastream second(256);
        again.save(second);
        KM_FUZZ_CHECK(
            second.getPos() == first.getPos() &&
            std::memcmp(second.getBuffer(), first.getBuffer(), static_cast<size_t>(first.getPos())) == 0);
        KM_FUZZ_CHECK(log.rows.size() == log.rowTimers.size() && log.rows.size() == log.rowHeights.size());
        log.update(1000);
        log.draw(2);
    } else {
        KM_FUZZ_CHECK(log.rows.size() == 1 && log.rows[0] == kKept);
    }
    km::CGameDialog dialog;
    dialog.addText(kKept);
    if (Load(dialog, data, size, used)) {
        KM_FUZZ_CHECK(dialog.fFadeIn >= 0.0f && dialog.fFadeIn <= 1.0f);
        dialog.update(1000);
        dialog.drawSpeakerIcon();
    } else {
        KM_FUZZ_CHECK(dialog.rows.size() == 1 && dialog.rows[0] == kKept);
    }
    return 0;
}
