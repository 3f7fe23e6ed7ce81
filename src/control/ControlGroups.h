// The local player's ten control groups: a selection stored under a digit and recalled with it.
// A group is no frozen list: every frame it is rebuilt from one representative member and that
// member's command group, so it follows joins, departures and deaths. Saved as "[qs]".
#pragma once
#include "kmgen_lib/_treeNode.h"
#include "objects/store/ObjectSet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class SaveReader;
class SaveWriter;

namespace km {

struct _OBJECT;

class CControlGroups : public _treeNode
{
public:
    static constexpr int32_t kGroups = 10;
    static constexpr int32_t kSavedBytes = 4 * kGroups;

    // Group n (0-9) becomes the command group of the object with the goid (the object alone
    // without one); emptied when the goid does not resolve. Other numbers do nothing.
    void assign(int32_t n, int32_t goid);
    // The goid of group n's first member; -1 outside 0-9, for an empty group or a gone member.
    int32_t getFirstObjectId(int32_t n) const;
    // The lowest group whose existing first member has the goid; -1 none.
    int32_t findGroupOfObject(int32_t goid) const;
    // The per-frame rebuild: stored goids first (after a load; those naming another party's object
    // than localParty's are dropped), then each group from its representative.
    void update(int16_t localParty);
    // Ten goids, as getFirstObjectId gives them.
    void save(SaveWriter& out) const;
    // Stores the goids for the next update: up to ten values, -1 for those a short record lacks;
    // what follows the tenth is skipped. False only for a record whose length is not whole goids.
    bool load(SaveReader& in);
    void clear();

    const CObjectSet& group(int32_t n) const { return groups[static_cast<size_t>(n)]; }
    const std::vector<int32_t>& pending() const { return pendingIds; }

private:
    std::array<CObjectSet, kGroups> groups;
    std::vector<int32_t> pendingIds;
};

extern CControlGroups gControlGroups;

// The clusters of nearby members of the object's command group (the object alone without one);
// always at least one for an object.
void do_col_copyList(_OBJECT* obj, std::vector<std::vector<_OBJECT*>>& clusters);

// What the key commands reach of the shell: the time, a click on an object, the view.
// Filled by ConnectControlGroups (app/GameMouse.cpp).
struct ControlGroupKeyHooks
{
    std::function<int32_t()> nowMs;
    std::function<void(_OBJECT* obj)> selectAsClick; // HandleObjectClick with flags 2
    std::function<void(int32_t x, int32_t y)> centerView;
    std::function<void(int32_t sound)> playSound;
};
ControlGroupKeyHooks& GetControlGroupKeyHooks();

constexpr int32_t kControlGroupRecallMs = 750;
constexpr int32_t kSoundGroupAssigned = 107;
// The time of the last selection (game ms), which clicks that select also store.
extern int32_t gLastSelectionTime;

// Ctrl + digit: the selection becomes group n. Digit: group n is selected, or within 750 ms of
// selecting it the view cycles over its clusters.
void ControlGroupAssignKey(int32_t n);
void ControlGroupSelectKey(int32_t n);
// Key actions 670-679 assign groups 0-9, 680-689 select them; false for other actions.
bool ControlGroupKeyAction(int32_t action);

} // namespace km
