// The six dialog windows level scripts open, write, clear and close: four speech windows in the
// corners of the game view with a speaker icon beside each, and two wide text bands at the top
// and the bottom whose height follows their text.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace km {

class CFont;

// One window: its place, its lines (at most 50, the oldest leave first) and whether it draws its
// background and frame.
struct ScriptDialogWindow
{
    static constexpr int32_t kBorder = 5;
    static constexpr size_t kMaxLines = 50;

    int32_t x = 5, y = 105, width = 235, height = 160;
    bool background = true;
    std::vector<std::string> lines;

    // Word-wraps the text to the window's inner width and appends its lines.
    void write(const char* text, const CFont* font);
    // Appends the text as lines, split at its newlines.
    void appendScroll(const std::string& text);
};

class CScriptDialogs
{
public:
    static constexpr int32_t kSlots = 6;
    virtual ~CScriptDialogs() = default;

    void open(int32_t slot);
    void write(const char* text, int32_t slot);
    void close(int32_t slot);
    void clear(int32_t slot);
    void closeAll();
    void draw();

    // The width of the corner windows on the current screen.
    int32_t columnWidth() const;
    ScriptDialogWindow* window(int32_t slot) const;

    int16_t sIconSize = 128;
    int16_t sGap = 5;
    // The shell's view margin: the corner windows keep this far from the top and bottom edges.
    int16_t sTopMargin = 100;

private:
    void drawSpeakerIcon(int32_t x, int32_t y) const;
    std::array<std::unique_ptr<ScriptDialogWindow>, kSlots> m_slots;
};

CScriptDialogs& GetScriptDialogs();
// Forgets the speaker icon set looked up so far.
void ResetScriptDialogIcon();

} // namespace km
