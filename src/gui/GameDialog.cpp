// The conversation panel: rows of a CGameLog, speakers and the fading of their portraits.
#include "gui/GameDialog.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gui/GuiElement.h"
#include "gui/MainMenu.h"
#include "kmgen_lib/csb.h"

#include <algorithm>

namespace km {

namespace {

constexpr int16_t kFxAlphaNormalPoint = 6;
constexpr int32_t kLongConversation = 95; // pixels: the visible band over the bottom bar
constexpr float kFadeMs = 1000.0f;

// The level becomes the alpha of a white tint: 0.5 gives 127, or 0x7FFFFFFF. It must lie in 0 to
// 1, or the cast and shift would not make a valid alpha. A negative index means no portrait.
void DrawPortrait(GuiCanvas& c, CPureGfxList* set, int16_t index, float level)
{
    if (index < 0)
        return;
    PureGfx* image = set->get(index);
    if (!image)
        return;
    c.setDrawMode(kFxAlphaNormalPoint);
    c.setColor(static_cast<uint32_t>(static_cast<int32_t>(level * 255.0f)) << 24 | 0xFFFFFFu);
    c.drawImage(image, 2.0f, static_cast<float>(CGfxEngine::s_lScreenHeight - 97));
}

// Stored levels are opacities; anything else (NaN among them) would make no colour.
float ClampLevel(float level)
{
    // NaN fails the comparison and so ends up as 0.
    return level >= 0.0f ? std::min(level, 1.0f) : 0.0f;
}

} // namespace

CGameDialog::CGameDialog()
{
    placeDefault();
    lRowDisplayTime = 500000;
    lScrollPeriod = 50;
    // The base constructor has already started the counter with its own period, so it is started
    // again with the new one.
    scrollCounter.init(lScrollPeriod, true);
}

void CGameDialog::placeDefault()
{
    // Runs before each added row and each draw, so the panel follows a change of screen size. A
    // screen 1024 wide gives a width of 1004.
    place(10, static_cast<int16_t>(CGfxEngine::s_lScreenHeight - 95),
          static_cast<int16_t>(CGfxEngine::s_lScreenWidth - 20), 500);
}

void CGameDialog::addText(const char* text)
{
    placeDefault();
    CGameLog::addText(text);
}

void CGameDialog::setSpeaker(int16_t index)
{
    // Naming the current speaker again must not restart the fade.
    if (index == sSpeaker)
        return;
    sPrevSpeaker = sSpeaker;
    // The old portrait fades out from the level it had reached: one replaced at 0.4 starts at 0.4,
    // not at 1.
    fFadeOut = fFadeIn;
    sSpeaker = index;
    fFadeIn = 0.0f;
}

void CGameDialog::end()
{
    if (sSpeaker != -1)
        setSpeaker(-1);
    dismiss();
}

// Also reached through the base class, when the last row has scrolled out and at the start of
// rebuild. Both portraits then go at once, without a fade.
void CGameDialog::clear()
{
    CGameLog::clear();
    sSpeaker = -1;
    sPrevSpeaker = -1;
}

bool CGameDialog::hasRows() const
{
    return !rowTimers.empty();
}

void CGameDialog::update(int32_t frameMs)
{
    CGameLog::update(frameMs);
    // A frame of 250 ms moves both fades by 0.25. They go on even while the log is frozen, as only
    // the base update stops for that.
    const float step = static_cast<float>(frameMs) / kFadeMs;
    fFadeIn = std::min(1.0f, fFadeIn + step);
    fFadeOut = std::max(0.0f, fFadeOut - step);
    // When the only row left has run out of time, the speaker starts to fade while the row scrolls
    // away.
    if (sSpeaker != -1 && rowTimers.size() == 1 && rowTimers.front() <= 0)
        setSpeaker(-1);
    // Once the rows fill the visible band, the first one loses its remaining time so that newer
    // rows can move up.
    if (!display.subframes.empty() && totalHeight() >= kLongConversation && !rowTimers.empty())
        rowTimers.front() = 0;
}

void CGameDialog::drawSpeakerIcon()
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c)
        return;
    placeDefault();
    c->setColor(0xFF808080);
    draw(0);
    CPureGfxList* set = FindNamedGfxSet("GUI_CharIcons");
    if (!set)
        return;
    DrawPortrait(*c, set, sPrevSpeaker, fFadeOut);
    DrawPortrait(*c, set, sSpeaker, fFadeIn);
}

void CGameDialog::save(_datastream& out) const
{
    out.writeString("gamedialog");
    CGameLog::save(out);
    out.writeFloat(fFadeIn).writeFloat(fFadeOut).writeShort(sSpeaker).writeShort(sPrevSpeaker);
    out.writeString("/gamedialog");
}

bool CGameDialog::load(_datastream& in)
{
    // The rows go into a scratch panel first, so a damaged tail keeps this one as it was.
    CGameDialog scratch;
    float fadeIn = 0.0f, fadeOut = 0.0f;
    int16_t speaker = -1, previous = -1;
    if (!in.checkMark("gamedialog") || !scratch.CGameLog::load(in) || !in.readFloat(fadeIn) ||
        !in.readFloat(fadeOut) || !in.readShort(speaker) || !in.readShort(previous) ||
        !in.checkMark("/gamedialog"))
        return false;
    // The parsed frames are not copied, as they belong to the scratch panel; rebuild makes new
    // ones from the row texts.
    place(scratch.sX, scratch.sY, scratch.sWidth, scratch.sHeight);
    lRowDisplayTime = scratch.lRowDisplayTime;
    lScrollPeriod = scratch.lScrollPeriod;
    bFrozen = scratch.bFrozen;
    scrollCounter = scratch.scrollCounter;
    rows = scratch.rows;
    rowTimers = scratch.rowTimers;
    lScrollPos = scratch.lScrollPos;
    rebuild();
    fFadeIn = ClampLevel(fadeIn);
    fFadeOut = ClampLevel(fadeOut);
    // Must follow rebuild, whose call to clear resets both speakers to -1.
    sSpeaker = speaker;
    sPrevSpeaker = previous;
    return true;
}

} // namespace km
