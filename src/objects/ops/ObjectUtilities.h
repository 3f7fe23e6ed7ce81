// Small routines units, scripts, the HUD and the package execution share: recorded setters, party
// supply counters, silos, weapon lookups by operating mode, map positions, the view, the game
// pause and the unit-selection keys.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

struct _OBJECT;

// Recorded setters: the host writes the message, a client's handler calls the same setter. A
// null object argument clears the link (-1 on the wire).
void do_obj_setOwnerLink(_OBJECT* owner, _OBJECT* obj);
void do_obj_setProgressFactor(_OBJECT* obj, float value);
void do_obj_setParent(_OBJECT* parent, _OBJECT* obj);
void do_obj_addBuildStatus(int32_t amount, _OBJECT* obj);
void do_obj_setAcquireValue(int32_t value, _OBJECT* obj);
// Party counters 0-8; an amount of 0 changes and records nothing.
void do_party_addPowerSupply(int32_t amount, int16_t party);
void do_party_addSupply(int32_t amount, int16_t party);
void do_party_addSupplyBound(int32_t amount, int16_t party);
void do_party_setColor(bool dark, int16_t party, uint32_t colour);

// Column 4 x 1000 ms; with the party's build-speed switch divided by the settings factor
// (column 432 for lCmdFlags bit 9, else 431; a factor of 0 or less divides nothing).
int32_t do_obj_getBuildTime(const _OBJECT* obj);

// Silos (type group 489) of the party's resource network: idle (state 1) or loaded (1021).
constexpr int16_t kSiloGroup = 489;
constexpr int16_t kSiloIdle = 1;
constexpr int16_t kSiloLoaded = 1021;
constexpr int16_t kSiloRocketRow = 875;
int32_t do_party_getIdleSilos(int16_t party);
int32_t do_party_getLoadedSilos(int16_t party);
int32_t do_party_countSilos(int16_t party);
_OBJECT* do_party_findIdleSilo(int16_t party);
_OBJECT* do_party_findLoadedSilo(int16_t party);
// Writes the silo states into the list, up to count; answers how many were written.
int32_t do_party_matchSilos(int16_t party, int16_t* states, int32_t count);
// A client asks the host (275); the host or single player: the first idle silo pays the rocket's
// price from the network and its request routine is asked with code 14.
void do_party_buySiloRocket(int16_t party);
int32_t do_resnet_getLoadLevel(int16_t network);
int32_t do_party_getLoadLevel(int16_t party);
// A client does nothing; false for a kind outside 0-2 or without a network.
bool do_resnet_changeReserve(int16_t party, int32_t kind, int32_t amount);


// The weapon row of an operating mode: 0 column 3, 1 column 153; 0 otherwise.
int16_t do_type_getModeWeapon(int16_t row, int16_t mode);
int16_t do_obj_getModeWeapon(const _OBJECT* obj, int16_t mode);
bool do_mode_isGroundWeapon(int16_t row, int16_t mode);
bool do_mode_isAirWeapon(int16_t row, int16_t mode);
bool do_mode_needsRest(int16_t row, int16_t mode);
bool do_mode_hasColumn136(int16_t row, int16_t mode);
bool do_mode_isSuicideGroup(int16_t row, int16_t mode);
bool do_mode_isMode1Group(int16_t row, int16_t mode);
bool do_mode_isFlyingGroup(int16_t row, int16_t mode);
bool do_mode_isNormalWeaponMode(int16_t row, int16_t mode);
// Squad damage per second of a suicide group in mode 1: column 346 x count for 348, 472 and 714;
// for 848 its maximum energy over the settings row's column 346 (0 when that is 0).
float do_mode_getSquadSuicideDps(int16_t mode, int32_t count, int16_t row);

// Advances the conversion of the target's group by the converter. The group's conversion effect
// (kind 128, unlimited) starts at the converter type's column 348 with the target's party in bits
// 24-27 and the converter's in bits 28-31; each call adds column 346 [0] x the converter's group
// size, capped at the resistance: 100 (200 for target types whose column 468 is 0 or 2) x the
// group's resistance. Answers 2 when the cap had been reached before, else 1, with 117 when a
// 200-type passes half the cap and 0x7e (0xfe for a 200-type) when the cap is reached.
int32_t do_obj_applyTypeGpe(_OBJECT* target, const _OBJECT* converter);

// The colour of the tinted ground under the object: when its 16-unit cell carries the tint flag
// (0x80000) and not the covering flag (0x200000), the mean colour of the topmost min-tile there,
// scaled until its brightest channel is full; false otherwise.
bool do_obj_getGroundTint(const _OBJECT* obj, uint32_t& colour);

// The live objects of the party whose command group counts as under attack, in store order.
void do_party_getAttackedObjects(int16_t party, std::vector<_OBJECT*>& list);
// Whether the party's damage statistic changed in the current attack period (its damaged mark);
// the statistics switch (g_bNoDamageNotify) freezes value and mark.
bool do_party_isStatChanged(int16_t party);

// Both end cells in one connected area of the pass grid for the type's size (column 11 above 1:
// the large grid); false without a pass grid.
bool do_map_canTravel(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t row);
// No map block at the point, or one of kind 343. A map block is the placed object that owns the
// point on the placement (opsid) grid; its kind is its type row.
bool do_map_isFreePos(int32_t x, int32_t y);
int32_t GetMapBlockKind(int32_t x, int32_t y);
// The point itself when free, else the first free offset of the spiral (64-unit blocks) that
// stays at least 64 units inside the map; false, the point unchanged, when none is.
bool do_map_findFreePos(int32_t& x, int32_t& y);
// Follows the line over 16-unit cells; the centre of the first cell whose flags share the bits,
// (0x7fffffff, 0x7fffffff) when none does before the end or the map's edge.
void do_map_checkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bits, int32_t& outX, int32_t& outY);
// The mini map shows a square of 192 pixels in the screen's bottom-right corner: map units per
// mini-map pixel (32 over the mini map's zoom, one raster pixel being 32 units) and the map point
// at its top-left corner, centred on the view and held inside the map.
struct MiniMapTransform
{
    float unitsPerPixel = 32.0f;
    int32_t originX = 0;
    int32_t originY = 0;
};
constexpr int32_t kMiniMapSize = 192;
// The zoom at which the map's longer side spans the panel: the lowest the wheel allows, and the
// least the transform uses (below it a small map would fill a corner of the panel only). 0
// without a map.
float MiniMapFillZoom();
MiniMapTransform do_minimap_getTransform();
// The map point of a mini-map point (pixels from its top-left corner), inside the map; false
// outside the square.
bool do_minimap_toMapPos(int32_t x, int32_t y, int32_t& mapX, int32_t& mapY);
// Centres the view on the point, held inside the map; a point within the view widened by 192.
void do_view_centerOn(int32_t x, int32_t y);
bool do_view_isNearScreen(int32_t x, int32_t y);

// A client asks the host at once; the host answers every client and pauses; single player
// pauses. The pause panel shows the opposite and the clock follows unless a script holds it.
extern bool gGamePaused;
void do_game_setPause(bool pause);
// Keys 601-606: selects the local race's units of one type, cycling on each press.
void do_sel_keyCommand(int32_t key);
// The type row of a key for a race (1-3); 0 for none.
int16_t SelectionKeyRow(int32_t key, int16_t race);

// Fills the seams these routines answer: the map blocks of the free-position test, the attacked
// objects of the party alarms and the ground tint.
void InstallObjectUtilities();

} // namespace km
