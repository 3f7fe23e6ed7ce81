// Building complex models: the diamond grid buildings stand on, a type's footprint size, snap and
// display offsets read from its "Complex_<type name>" tile group, the placement test and the
// creation of a complex's member objects.
#pragma once
#include "kmgen_lib/geometry.h"

#include <cstdint>
#include <vector>

namespace km {

class CMapLayers;
class CTileGroup;
struct _OBJECT;

// Half width and half height of a map diamond (128 x 64 pixels).
constexpr int32_t kDiamondHalfW = 64;
constexpr int32_t kDiamondHalfH = 32;
// "None" as an offset or a point: both coordinates the largest 32-bit integer.
constexpr int32_t kComplexNone = 2147483647;
// Type rows below this are cached; others are computed on every call.
constexpr int32_t kComplexCacheRows = 2048;
// Hubs stand on an object of class 1 within this distance.
constexpr int32_t kHubSnapRadius = 200;
// The state members of a complex are created in.
constexpr int16_t kComplexMemberState = 40;

// The complex model of the type ("Complex_" + its name) among the tile sets' top-level groups,
// first slot first; the slot goes to slot when given. Null without a name or model.
CTileGroup* FindComplexModel(int16_t row, int16_t* slot = nullptr);
// The centre of the map diamond that holds the point.
_ipoint DiamondCentre(int32_t x, int32_t y);

// 0 to 5 from the count of "c_snap" tiles (1, 4, 8, 12, 16); 0 without model or "c_snap". Any
// other count raises the error model's report on every call and gives 0.
int32_t GetComplexDiamondSize(int16_t row);
// The offset of the type's objects within its complex; (0, 0) for class 1; kComplexNone twice
// without a model.
_ipoint GetComplexSnapOffset(int16_t row);
// The snapped map position of a building of the type (hubs first move onto their anchor).
_ipoint GetComplexSnapPos(int16_t row, int32_t x, int32_t y);
// "c_display"'s box origin relative to the centre of "c_objects"; (0, 0) without either.
_ipoint GetComplexDisplayOffset(int16_t row);
_ipoint GetComplexDisplayPos(int16_t row, int32_t x, int32_t y);
// Kind 1 the mouse centre, kind 2 the member control point of the type, other kinds the
// "c_controls" group itself. False, with dx and dy untouched, when a named sub-group or a kind-2
// control group is missing.
bool GetComplexControlOffset(const CTileGroup* group, const char* subGroup, int32_t kind, int16_t row, int32_t& dx,
                             int32_t& dy);
// Tile position aligned to the group's snap grid (tile units).
_ipoint AlignComplexPos(const CTileGroup* group, int32_t x, int32_t y);
// The first variant ("CTYPE_xx") of the complex and whether it fits at the tile position; null
// when there is none.
CTileGroup* PickComplexVariant(CMapLayers& layers, CTileGroup* complex, int16_t row, int16_t slot, int32_t x,
                               int32_t y, bool& fits);
// The position of the first selectable class-1 object within 200 of the point; kComplexNone
// twice when there is none.
_ipoint HubSnapPoint(int32_t x, int32_t y);
// True when a building of the type may be placed at the snapped point.
bool CheckComplexPlacement(int16_t row, int32_t x, int32_t y);
// True when the "checkTile" tile does not fit at the top-left of the point's diamond.
bool IsDiamondOccupied(int32_t x, int32_t y);
// Creates the members of the variant for the party (single player and host only) and returns
// how many were made.
int32_t CreateComplexObjects(CTileGroup* variant, int32_t x, int32_t y, int16_t party);

// The objects made since the list was last cleared (a complex build clears it first).
std::vector<_OBJECT*> ComplexBuildObjects();
void ClearComplexBuildObjects();

// Forgets both caches and the "checkTile" references (new data base or tile sets, tests).
void ResetComplexModels();
// Fills the object model's complex seams and the map's ADDOBJECTS hook slot.
void InstallComplexModels();

} // namespace km
