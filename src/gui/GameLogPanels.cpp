// The global log panels and the frame, clean-up and font-size steps over all of them.
#include "gui/GameLogPanels.h"

#include "gui/HudText.h"

namespace km {

CMapProgressLog g_MapProgress;
CScriptGameLog g_GameLog(true);
CScriptGameLog g_GameLogPersistent(false);
CGameDialog g_GameDialog;

namespace {

// Lowers the HUD font offset while it lives.
class SmallerHudFonts
{
public:
    // The old offset is stored before the delta is added: with a delta of -2 an offset of 3
    // becomes 1, and the destructor puts 3 back. Because it restores rather than adds, a change
    // made meanwhile is lost.
    explicit SmallerHudFonts(int16_t delta) : saved(g_sHudFontOffset)
    {
        g_sHudFontOffset = static_cast<int16_t>(g_sHudFontOffset + delta);
    }
    ~SmallerHudFonts() { g_sHudFontOffset = saved; }
    SmallerHudFonts(const SmallerHudFonts&) = delete;
    SmallerHudFonts& operator=(const SmallerHudFonts&) = delete;

private:
    int16_t saved;
};

} // namespace

void UpdateGameLogPanels(int32_t frameMs)
{
    // The map progress list is left out because its update does nothing.
    g_GameLog.update(frameMs);
    g_GameDialog.update(frameMs);
}

void DrawGameLogPanels()
{
    g_GameLog.drawPanel();
    g_GameDialog.drawPanel();
    g_MapProgress.drawPanel();
}

void ClearGameLogPanels()
{
    g_MapProgress.clear();
    g_GameLog.clear();
    g_GameLogPersistent.clear();
    g_GameDialog.clear();
}

void RebuildGameLogPanels()
{
    g_MapProgress.rebuild();
    g_GameLog.rebuild();
    // A direct rebuild would lay these rows out at the full HUD font offset.
    RebuildPersistentLog();
    g_GameDialog.rebuild();
}

void AddPersistentLogRow(const char* text)
{
    // It needs a name: an unnamed temporary would restore the offset before the row is laid out.
    SmallerHudFonts smaller(kPersistentLogFontDelta);
    g_GameLogPersistent.addText(text);
}

void RebuildPersistentLog()
{
    SmallerHudFonts smaller(kPersistentLogFontDelta);
    g_GameLogPersistent.rebuild();
}

} // namespace km
