// Script functions over the running map (size, lines of passage), a level's files read without
// starting it, and the diamond grid on which buildings stand.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarVector2d.h"

#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/geometry.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "objects/data/ObjectGfxDefs.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ObjectUtilities.h"
#include "platform/Paths.h"
#include "services/Log.h"
#include "units/ComplexModels.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

// Half the width and height of a diamond (a tile of 128 x 64).
constexpr int32_t W = 64;
constexpr int32_t H = 32;
// The wall bit: the line test's default attributes.
constexpr uint32_t ATTR_WALL = 0x80000000u;
// What CheckLine looks for in both result coordinates to answer -1 instead of a packed point.
constexpr int32_t kNoCell = 0x7fffffff;

int32_t GetWidth()
{
    return km::gMapLayers.width;
}

int32_t GetHeight()
{
    return km::gMapLayers.height;
}

// Given attributes replace ATTR_WALL and are not added to it, so an explicit 0 tests with no
// attribute at all.
int32_t CheckLine(int32_t from, int32_t to, std::optional<int32_t> attribs)
{
    int32_t x = 0, y = 0;
    km::do_map_checkLine(Pt2dX(from), Pt2dY(from), Pt2dX(to), Pt2dY(to),
                         attribs ? static_cast<uint32_t>(*attribs) : ATTR_WALL, x, y);
    if (x == kNoCell && y == kNoCell)
        return -1;
    return PackPt2d(x, y);
}

// "Levels\<name>" of a script-given name, confined to the game folder: the native path without
// extension, or none (said in the log) for a name that leads out of it.
std::optional<std::string> LevelFiles(const GameScriptCall& call, const char* name)
{
    // A null name becomes "" here because the path is built before the name is checked; the check
    // below then refuses both null and empty names.
    const std::string path = std::string("Levels\\") + (name ? name : "");
    const bool inside = name && *name &&
                        platform::ResolvePath(path + ".lvd", "", platform::PathScope::Confined) &&
                        platform::ResolvePath(path + ".OBD", "", platform::PathScope::Confined);
    // Resolved again without an extension because the level readers take the bare path. For "a",
    // both Levels\a.lvd and Levels\a.OBD must have resolved inside the game folder first.
    std::optional<std::string> native =
        inside ? platform::ResolvePath(path, "", platform::PathScope::Confined) : std::nullopt;
    if (!native)
        log_printf("[E] %s: '%s' is no level inside the game's folder\n", call.name(), name ? name : "");
    return native;
}

int32_t ReadExtensions(const GameScriptCall& call, const char* name)
{
    const std::optional<std::string> level = LevelFiles(call, name);
    // A refused name answers 0, which a script cannot tell from a packed size of nothing; the
    // reason stands only in the log.
    if (!level)
        return 0;
    const auto [w, h] = km::ReadLevelMapSize(level->c_str());
    return PackPt2d(w, h);
}

int32_t ReadOps(const GameScriptCall& call, const char* name)
{
    const std::optional<std::string> level = LevelFiles(call, name);
    if (!level)
        return 0;
    // Fills the shared gOpsTable, not a private copy, so the opsid functions see these objects
    // afterwards. The script gets 0 whether or not the name was accepted.
    km::LoadLevelObjects(level->c_str(), &km::gOpsTable, 2);
    MarkPartiesInUse();
    return 0;
}

// The reference point of the diamond holding the pixel. Pixels above or left of the map are moved
// onto it by whole tiles first: the tile pick's remainders would round them toward 0.
km::_ipoint DiamondCentre(int32_t pixel)
{
    const int32_t x = Pt2dX(pixel), y = Pt2dY(pixel);
    // The shift is always a whole number of tiles, so the pixel keeps its place within the diamond
    // pattern and the shift can be taken off the result again. For x = -1 it is 128 (pick at 127),
    // for x = -130 it is 256 (pick at 126). A coordinate of 0 or more is not shifted.
    const int32_t shiftX = x < 0 ? (-x / (2 * W) + 1) * 2 * W : 0;
    const int32_t shiftY = y < 0 ? (-y / (2 * H) + 1) * 2 * H : 0;
    km::_ipoint p = km::PickTileEdgeMidpoint(2 * W, x + shiftX, y + shiftY, 2 * H);
    p.x -= shiftX;
    p.y -= shiftY;
    return p;
}

int32_t GetCenter(int32_t pixel, std::optional<int32_t> dx, std::optional<int32_t> dy)
{
    km::_ipoint p = DiamondCentre(pixel);
    // The offsets count only as a pair. They are steps along the diamond axes: dx = 1 moves by
    // (+64, -32) and dy = 1 by (+64, +32), so both together move one full tile width to the right,
    // (128, 0).
    if (dx && dy) {
        p.x += (*dx + *dy) * W;
        p.y += (*dy - *dx) * H;
    }
    return PackPt2d(p.x, p.y);
}

int32_t GetDiamondCoords(int32_t pixel)
{
    const km::_ipoint p = DiamondCentre(pixel);
    // Undoes the formula of GetPixelCoords: b is (dX + dY) / 2 and a is (dY - dX) / 2, so b - a
    // gives dX and b + a gives dY. The point (320, 64) gives a = 0.5 and b = 2.5, hence diamond
    // (2, 3). H is taken off first because of the + 1 in that formula; change the two together.
    const float a = static_cast<float>(p.y - H) / static_cast<float>(2 * H);
    const float b = static_cast<float>(p.x) / static_cast<float>(2 * W);
    return PackPt2d(static_cast<int32_t>(std::trunc(b - a)), static_cast<int32_t>(std::trunc(b + a)));
}

int32_t GetPixelCoords(int32_t diamond)
{
    const int32_t dX = Pt2dX(diamond), dY = Pt2dY(diamond);
    // Diamond (0, 0) lies at (0, 32) and diamond (2, 3) at (320, 64). The + 1 moves the point down
    // by half a tile height. No map bounds are applied.
    return PackPt2d((dX + dY) * W, (dY - dX + 1) * H);
}

int32_t GetObjectOfsToMidDiamond(int32_t group)
{
    // The script number is cut to 16 bits, so only its low word selects the group; GetSize does
    // the same.
    const km::_ipoint offset = km::GetComplexSnapOffset(static_cast<int16_t>(group));
    return PackPt2d(offset.x, offset.y);
}

int32_t GetSize(int32_t group)
{
    return km::GetComplexDiamondSize(static_cast<int16_t>(group));
}

int32_t IsOccupied(int32_t pixel)
{
    // Only yes or no comes back; which building stands there is answered by GetOpsId.
    return km::IsDiamondOccupied(Pt2dX(pixel), Pt2dY(pixel)) ? 1 : 0;
}

int32_t GetOpsId(int32_t pixel)
{
    // Without a grid there is nothing to look up, and the answer is the same 0 as for a free
    // diamond.
    if (!km::GetOpsIdGrid())
        return 0;
    const int32_t number = km::GetOpsIdAtPos(Pt2dX(pixel), Pt2dY(pixel));
    const km::_OBJECT* obj = number == km::kOpsIdNone ? nullptr : km::MainObject(number);
    // The grid may still name an object that is dead or marked for deletion; such a one counts as
    // no building.
    if (!obj || obj->bDead || obj->bDeleteMark)
        return 0;
    // The inside-parent bit is cleared so that the id a script receives does not depend on that
    // state.
    return obj->goid & ~km::GOID_INSIDE_PARENT;
}

} // namespace

// The strings after the help text are the accepted argument lists. An optional parameter of the
// C++ function needs a list with it and one without it, as checkLine and getCenter have.
GAME_SCRIPT_FUNCTION(gsf_map_getWidth, GetWidth, "()", "")
GAME_SCRIPT_FUNCTION(gsf_map_getHeight, GetHeight, "()", "")
GAME_SCRIPT_FUNCTION(gsf_map_checkLine, CheckLine,
                     "(pt2DFrom, pt2DTo [,lAttribs = ATTR_WALL])\t\t// returns the pt2d, all values in pixels",
                     "pt2d,pt2d", "pt2d,pt2d,*")
GAME_SCRIPT_FUNCTION(gsf_map_readOps, ReadOps,
                     "(strFile)\t\t// reads the obd file, making map data available by all the opsid:: - funcs ",
                     "string")
GAME_SCRIPT_FUNCTION(gsf_map_readExtensions, ReadExtensions, "(strFile)\t\t// returns the pt2d, all values in pixels",
                     "string")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_getDiamondCoords, GetDiamondCoords,
                     "(ptPixel)\t\t// returns a pt2d (in diamond coords)", "pt2d")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_getPixelCoords, GetPixelCoords, "(ptDiamond)\t\t// returns a pt2d (in pixel coords)",
                     "pt2d")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_getCenter, GetCenter,
                     "(pt2d,[diamondDx = 0, diamondDy = 0])\t\t// returns a pt2d", "pt2d", "pt2d,*,*")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_getObjectOfsToMidDiamond, GetObjectOfsToMidDiamond,
                     "(sGroup)\t\t\t\t// returns offset as pt2D", "*")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_getSize, GetSize, "(sGroup)", "*")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_isOccupied, IsOccupied,
                     "(pt2D)\t// returns 0 if not occupied, or the objnr of the building, or -1 if just occupied by "
                     "background stuff...",
                     "pt2d")
GAME_SCRIPT_FUNCTION(gsf_mapdiamond_getOpsId, GetOpsId, "(pt2D)\t// returns 0 if not occupied by a building", "pt2d")
