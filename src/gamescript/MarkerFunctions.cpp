// Map markers a level script makes, queries, shows once and removes; the level editor's calls,
// which do nothing in the game; and the hover script that names the placed object under the mouse.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"

#include "gfx/GfxEngine.h"
#include "map/PickObjectPos.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptValue.h"

#include <optional>
#include <string>

namespace {

// The formatted hover script stays well inside what one script line takes.
constexpr size_t kHoverScriptMax = 4096;

// A function-local static, built on first use, so it can be called at any point of start-up. An
// empty text means that no hover script is set.
std::string& HoverScript()
{
    static std::string text;
    return text;
}

// The text the hover script reports back through cb_setResult. Setting another hover script leaves
// it as it is; ResetHoverScript empties both.
std::string& HoverResultText()
{
    static std::string text;
    return text;
}

// The hover script is a format: exactly one integer conversion (the object's goid), and "%%".
bool HoverFormatOk(const char* text, std::string& error)
{
    // "%%" is stepped over as a pair, so "100%% %d" counts one conversion. A single % at the very
    // end counts as one too and is left to the trial format below.
    int conversions = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++conversions;
    }
    // Counted before formatting because exactly one argument is ever supplied, here and in
    // FormatHoverScript.
    if (conversions != 1) {
        error = "it needs exactly one integer conversion for the object's goid";
        return false;
    }
    // A trial run with -1 as the goid: the formatter judges the kind of conversion and writes the
    // reason into error. The formatted text itself is thrown away.
    std::string out;
    const CScriptFormatArg goid = CScriptFormatArg::ofInt(-1);
    return ScriptFormatCut(text, &goid, 1, kHoverScriptMax, out, error);
}

// Queries and coordinates refer to the marker added last. After Remove the one before it becomes
// current; with none left this is null, which each caller checks.
km::CPickObjectPos* Current()
{
    return km::gPickMarkers.last();
}

int32_t Add(int32_t kind)
{
    km::gPickMarkers.add(km::MakePickMarker(kind));
    return 0;
}

int32_t Remove()
{
    km::gPickMarkers.removeLast();
    return 0;
}

int32_t Finished()
{
    const km::CPickObjectPos* marker = Current();
    // No marker and an unfinished marker both answer 0, so a script that waits for 1 keeps waiting
    // if it never added one.
    return marker && marker->isComplete() ? 1 : 0;
}

// The field is chosen at registration, so one body serves x, y, x2, y2 and radius. Without a
// marker the answer is 0, the same as a real coordinate of 0.
template <int16_t km::CPickObjectPos::*Field> int32_t Coordinate()
{
    const km::CPickObjectPos* marker = Current();
    return marker ? marker->*Field : 0;
}

int32_t GetString(CScriptValue* target)
{
    if (target) {
        const km::CPickObjectPos* marker = Current();
        // Kept as one expression: a string returned by value would live only until setText is
        // done. Without a marker the target is emptied, so it does not keep an older text.
        target->setText(marker ? marker->getString().c_str() : "");
    }
    return 0;
}

int32_t SetColor(int32_t color)
{
    // One colour shared by the markers, not a field of the current one, so it can be set before
    // any marker is added.
    km::gPickMarkerColor = static_cast<uint32_t>(color);
    return 0;
}

int32_t SetGrid(int32_t size)
{
    km::gPickMarkers.sGridSize = static_cast<int16_t>(size);
    return 0;
}

int32_t ShowGrid(int32_t show)
{
    km::gPickMarkers.bGridShown = show != 0 ? 1 : 0;
    return 0;
}

// Shown once, inside a frame being drawn: without one (a tool run, a dedicated server) there is no
// screen to show it on.
int32_t Display(int32_t kind, int32_t first, std::optional<int32_t> second, std::optional<int32_t> third,
                std::optional<int32_t> fourth)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !engine->isRecording())
        return 0;
    // Omitted parameters stand as 0, and count says how many were really given. A call (5, 12)
    // gives count 1, a call (3, 10, 20, 5) gives count 3, and all five arguments give count 4.
    int32_t values[4] = {first, second.value_or(0), third.value_or(0), fourth.value_or(0)};
    // With two parameters only an opsid marker takes one: the others stand at (0, 0).
    const int32_t count = fourth ? 4 : third ? 3 : kind == 5 ? 1 : 0;
    km::PickObjectDisplay(*engine, kind, values, count);
    return 0;
}

// Taking the call itself instead of typed parameters lets it be registered with a null argument
// list, for calls with any number of strings.
int32_t Nothing(const GameScriptCall&)
{
    return 0;
}

int32_t NothingWithText(const char*)
{
    return 0;
}

int32_t NothingWithNumberAndText(int32_t, const char*)
{
    return 0;
}

int32_t SetHoverScript(const char* text)
{
    // Null is treated as "", and an empty text skips the format check: this is how a script
    // switches the hover script off.
    text = text ? text : "";
    std::string error;
    if (*text && !HoverFormatOk(text, error)) {
        // A refused text leaves the hover script set earlier in force; the script sees the refusal
        // as 0 instead of 1.
        log_printf("[E] cb_setForOpsIdHover: the hover script is refused: %s\n", error.c_str());
        return 0;
    }
    HoverScript() = text;
    return 1;
}

int32_t SetHoverResult(const char* text)
{
    HoverResultText() = text ? text : "";
    return 1;
}

} // namespace

// With the script "f(%d)" and goid 42 this gives "f(42)". An empty result means that there is
// nothing to run: either no script is set or formatting failed.
std::string FormatHoverScript(int32_t goid)
{
    std::string out, error;
    if (HoverScript().empty())
        return out;
    const CScriptFormatArg arg = CScriptFormatArg::ofInt(goid);
    // Whatever was written before a failure is dropped, so that no half-formatted line is handed
    // out as a script.
    if (!ScriptFormatCut(HoverScript().c_str(), &arg, 1, kHoverScriptMax, out, error))
        out.clear();
    return out;
}

// Refers to the stored text itself, so a later cb_setResult or reset changes what the caller sees;
// copy it to keep it.
const std::string& HoverResult()
{
    return HoverResultText();
}

void ResetHoverScript()
{
    // Both texts go together, so that no result outlives the script that gave it.
    HoverScript().clear();
    HoverResultText().clear();
}

GAME_SCRIPT_FUNCTION(gsf_cb_setForOpsIdHover, SetHoverScript, "(strCbScript)", "string")
GAME_SCRIPT_FUNCTION(gsf_cb_setResult, SetHoverResult, "(strResult)", "string")
GAME_SCRIPT_FUNCTION(gsf_pickobject_add, Add, "(sType)", "value")
GAME_SCRIPT_FUNCTION(gsf_pickobject_remove, Remove, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_finished, Finished, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_getX, Coordinate<&km::CPickObjectPos::x>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_getY, Coordinate<&km::CPickObjectPos::y>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_getX2, Coordinate<&km::CPickObjectPos::x2>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_getY2, Coordinate<&km::CPickObjectPos::y2>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_getRadius, Coordinate<&km::CPickObjectPos::radius>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_pickobject_setGrid, SetGrid, "(sGridSize)", "value")
GAME_SCRIPT_FUNCTION(gsf_pickobject_showGrid, ShowGrid, "(bShow)", "value")
GAME_SCRIPT_FUNCTION(gsf_pickObject_display, Display, "(sType,[sOpsId | [x,y, [radius | x2,y2]]])", "*,*",
                     "*,*,*,*", "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_pickobject_setColor, SetColor, "(lColor)", "*")
GAME_SCRIPT_FUNCTION(gsf_pickobject_getstring, GetString, "()", "string&")
GAME_SCRIPT_FUNCTION(gsf_pick_combostring, Nothing, "(string[,string ...])", nullptr)
GAME_SCRIPT_FUNCTION(gsf_pick_combovalue, Nothing, "(string[,string ...])", nullptr)
GAME_SCRIPT_FUNCTION(gsf_pick_listbox, Nothing, "(string[,string ...])", nullptr)
GAME_SCRIPT_FUNCTION(gsf_pick_listbox_or, Nothing, "(string[,string ...])", nullptr)
GAME_SCRIPT_FUNCTION(gsf_editor_setStatus, NothingWithText, "(string)", "string")
GAME_SCRIPT_FUNCTION(gsf_editor_returnTriggerParams, NothingWithText, "(string)", "string")
GAME_SCRIPT_FUNCTION(gsf_editor_setPB, NothingWithNumberAndText, "(sNo, string)", "*,string")
