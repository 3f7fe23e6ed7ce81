// Area queries over the sector grids (rectangle, circle, ellipse, hostile near a point, a group
// near a point), the objects under a point, and the first object of a numbered set.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

class CObjectList;

// Every query appends to the list (objects already in it are not added twice) and skips grid
// members whose number is -1, whose record is dead or was reused (another uid), and spawned
// children still inside their parent (goid bit 30). Anchors are position plus offset, truncated.
// Areas are clipped to the grid; a negative radius finds nothing. "true" means something was
// added unless a query says otherwise.

// What the visiting forms of the queries hand each object to.
using ObjectVisitor = void (*)(_OBJECT* obj, void* context);

// Corners in any order, edges included, over the party grids of the parties in use. False at once
// when the grids are switched off.
bool CollectObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CObjectList* list);
// One party's grid, only with the grids on and the party in use; the anchor's y is lifted by the
// object's height on the screen.
bool CollectPartyObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CObjectList* list,
                               int16_t party);
// The objects the two queries above would add, in their order, handed to visit one by one without
// a list (party -1: every party in use); false when nothing was visited because the grids are off
// or the party is not in use.
bool VisitObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t party, ObjectVisitor visit,
                        void* context);
// One given grid (the party picks the grid of "psectors").
bool CollectGridObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SectorGridId grid,
                              int16_t party, CObjectList* list);

// Inside when the truncated square root of dx² + dy² (dx, dy truncated) is at most r.
bool CollectObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r);
// The objects that query would add, in its order, handed to visit without a list; false when the
// grids are off or the radius is negative.
bool VisitObjectsInRadius(int32_t x, int32_t y, int32_t r, ObjectVisitor visit, void* context);
// The same with every other party treated as not in use; the in-use bytes are as before after it.
bool CollectPartyObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r, int16_t party);
bool CollectGridObjectsInRadius(SectorGridId grid, int16_t party, CObjectList* list, int32_t x, int32_t y,
                                int32_t r);
// The rectangle x - r/2 .. x + r/2 - 1, y - r/4 .. y + r/4 - 1, then every object of the list
// farther than r/2 (dy counted twice) is removed; true when the list is not empty.
bool CollectObjectsInEllipse(CObjectList* list, int32_t x, int32_t y, int32_t r);
// The rectangle of floats (corners in any order, edges included) up to the limit; the number
// added. Non-finite corners or a limit below 1 find nothing. No option bits are defined yet.
int32_t CollectObjectsInFloatRect(CObjectList* list, float x1, float y1, float x2, float y2, int32_t options,
                                  int32_t limit);
// The probe grid: probes within r whose party and the given party are both above 0 and hostile.
bool CollectTypeGridObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r, int16_t party);
// Objects within r of a party other than 0 and hostile to the given one; with visible only those
// the party sees; with inUseOnly the grids of the parties in use, else every party grid.
bool CollectHostileObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r, int16_t party,
                                   bool visible, bool inUseOnly);
// The object of the goid; when it leads a command group every living member within r of the
// point, else the object itself when it lies within r.
bool CollectGroupObjectsInRadius(int32_t goid, CObjectList* list, int32_t x, int32_t y, int32_t r);

// Whether an object stands in the party-grid cells around the object's anchor (its own cell and
// the eight beside it): one of a party other than 0 hostile to the object's party, or one of the
// given party other than the object itself.
bool do_obj_isNearEnemy(const _OBJECT* obj);
bool do_obj_isNearParty(const _OBJECT* obj, int16_t party);

// The first HUD object whose rectangle (position, the given size or else sSize x sSize2) holds
// the point: among the selectable ones, or any.
_OBJECT* FindClickableObjectAt(int32_t x, int32_t y, int32_t width, int32_t height);
_OBJECT* FindListedObjectAt(int32_t x, int32_t y, int32_t width, int32_t height);
// The object under a map point: a pickable marker first (last to first), else among the objects
// near the point (modes 1, 2) or all main objects (mode 3) the one whose screen box holds the
// point nearest its centre, objects other than class 3 ranked after every class-3 one.
_OBJECT* PickObjectAt(int32_t x, int32_t y, int32_t mode);

// The first member of a player's numbered object set whose handle still resolves.
_OBJECT* GetFirstObjectOfSet(int32_t setNumber);

} // namespace km
