// The local player's selection: the selection list (which is also the list of objects locked for
// the local player), selecting and locking where the game logic runs, a client's prediction of its
// selections (the requests it sends the host and the pending groups it keeps until the answer),
// and the host's side of those requests.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

struct _OBJECT;
class CObjectList;

// What the selection reaches of the shell and later subsystems; an empty entry is skipped.
// Filled by ConnectSelection (app/GameMouse.cpp).
struct SelectionHooks
{
    // The order menu for the object (rebuilt), and emptied.
    std::function<void(_OBJECT* obj)> buildOrderMenu;
    std::function<void()> clearOrderMenu;
    // Fills the list with what a rectangle (map corners) selects for the local player: one party's
    // objects, the best among the own party and those of relation 16 or 17.
    std::function<void(CObjectList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2)> collectRectObjects;
    // The setting that decides how selected objects show: 2 starts the selection effect.
    std::function<int16_t()> displaySetting;
};
SelectionHooks& GetSelectionHooks();

// The selection list: insertion at the head, its first object is the selected object.
CObjectList* GetSelectionList();
_OBJECT* GetFirstSelected();

// ---- client prediction (called only on a client) ----

// Clears the local selection and tells the host (217).
void cui_deselectAll();
// A click that selects the object: its pending group, or its command group, is selected at once,
// sent as a pre-selection (220) and requested with 105.
void cui_selectObject(_OBJECT* obj);
// A click that joins the object's group (members locked by nobody or by this player) to the
// selection: 220 with the joined objects, then 104.
void cui_groupWithObject(_OBJECT* obj);
// A selection rectangle (map corners): the touched groups become pending, 220 and 216 go to the
// host, and the first object's group is selected as by cui_selectObject (a second 220 and 105).
void cui_rectSelect(float xA, float yA, float xB, float yB);

// ---- every role ----

// Adds the object's command group (or the object) to the selection; locks it for the local
// player where the game logic runs; rebuilds the order menu of the first locked object.
void SelectObject(_OBJECT* obj);
// Locks the object's command group (or the object) for the player; the host records 102. A
// selected group of the local player loses the selection first.
void SetObjectLock(_OBJECT* obj, int16_t player);
// Empties the selection list without a message (level start, tests).
void ResetSelection();

// ---- the host's side of a client's selection requests ----
// Each takes the sending connection's player and the message's payload (after the id); a message
// whose player field is not the sender's, or that is too short, changes nothing (network log).
// Objects of another party than the player's (except those of relation 16 or 17 to it) are
// never taken into the player's sets nor locked for it.
void HostClientPreselect(int16_t player, const uint8_t* payload, int32_t size); // 220
void HostSelectObject(int16_t player, const uint8_t* payload, int32_t size);    // 105
void HostGroupObjects(int16_t player, const uint8_t* payload, int32_t size);    // 104
void HostRectSelect(int16_t player, const uint8_t* payload, int32_t size);      // 216
void HostDeselect(int16_t player, const uint8_t* payload, int32_t size);        // 217

// The first existing object of the player's selection set (null for none).
_OBJECT* FirstOfPlayerSelection(int16_t player);
// Whether the player may select and order the object: its party is the player's, or a party of
// relation 16 or 17 to it.
bool PlayerMayOrder(int16_t player, const _OBJECT* obj);

// Fills the object model's selection list and lock seams.
void InstallSelection();

} // namespace km
