// The rectangle drag's end (selection or screenshot) and the developer keys of the game window.
#include "app/DragRectangle.h"

#include "app/GameMouse.h"
#include "gfx/Screenshot.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "map/MapLayers.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/StateSync.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WindowMessages.h"
#include "gfx/GfxEngine.h"
#include "services/DebugSwitches.h"
#include "services/EventDispatcher.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/GameSpeed.h"
#include "services/Log.h"
#include "services/MouseCommands.h"
#include "services/PartyRecord.h"
#include "services/ShellState.h"
#include "units/RectSelection.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace km;
namespace pf = platform;

// Turns the end of a mouse rectangle drag into a unit selection or a JPEG of the enclosed screen
// part, and carries out debug key presses. EndDragRectangle holds map coordinates: a running game
// passes them to SelectRectangle, a paused one shifts them to screen coordinates for
// WriteRectangleScreenshot. DebugKeyCommands hands a key and the current modifiers to the helpers,
// which act on the object under the mouse, the selection, the camera or the game's pace. Calls
// into the interface go through hooks that may be empty, so they are tested first. fontDelta keeps
// the running sum of the font key steps.
int16_t fontDelta = 0;

namespace {

constexpr const char* kScreenshotFolder = "screenshots";
constexpr int32_t kGroupDirection = 90;
constexpr int32_t kCopiesWithShift = 50;
constexpr float kResourcesEach = 250.0f;
constexpr float kResourcesThird = 500.0f;
constexpr int32_t kPickUnderMouse = 2;
// Function key codes are consecutive, so F1 plus 3 is F4.
constexpr int kKeyF4 = pf::VK_F1 + 3;

bool InSession()
{
    return gIsHost || gIsClient;
}

// Null when no selection hook is connected; callers must check before walking the list.
CObjectList* SelectionList()
{
    const auto& list = GetObjectHooks().later.selectionList;
    return list ? list() : nullptr;
}

// The screen part inside the rectangle (screen pixels, corners inclusive) as a JPEG file.
void WriteRectangleScreenshot(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Taken before the capture so that the failure messages can name the file too.
    const std::string name = ScreenshotFileName();
    std::vector<uint8_t> screen;
    int32_t width = 0, height = 0;
    if (!CaptureScreen(screen, width, height) || width <= 0 || height <= 0) {
        log_printf("[E] screenshot %s: the screen cannot be captured\n", name.c_str());
        return;
    }
    // Clipped to the captured screen: the view may have scrolled during the drag.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    // Clipping can turn the corners round: on an 800 pixel wide screen, x from 850 to 900 becomes
    // 850 to 799, which means nothing is left to write.
    if (x1 > x2 || y1 > y2) {
        log_printf("[W] screenshot %s: the rectangle lies outside the screen, nothing written\n", name.c_str());
        return;
    }
    // Both corners belong to the picture, hence the plus 1: x from 10 to 19 gives 10 pixels.
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    std::vector<uint8_t> part(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    // Both buffers hold 3 bytes per pixel without row padding. The source advances by the full
    // screen width per row, the target by the clipped width w.
    for (int32_t row = 0; row < h; ++row)
        std::copy_n(screen.begin() + (static_cast<ptrdiff_t>(y1 + row) * width + x1) * 3, w * 3,
                    part.begin() + static_cast<ptrdiff_t>(row) * w * 3);
    pf::MakeFolder(pf::NativePath(kScreenshotFolder));
    if (!WriteJpegScreenshot(name.c_str(), kScreenshotQuality, part.data(), w, h)) {
        log_printf("[E] screenshot %s could not be written\n", name.c_str());
        return;
    }
    // Reached after a successful write, so a failed screenshot leaves the clipboard as it was.
    ClipboardSetText(GetFullPath(pf::NativePath(name).c_str()));
}

// Selects what the rectangle encloses and joins it into one command group led by the first object
// collected. The corners come in drag order, not sorted. The steps depend on their order: events
// go out while the old groups still exist, then the objects leave those groups, then the new group
// is built.
void SelectRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const DragRectangleHooks& h = GetDragRectangleHooks();
    if (gIsClient) {
        if (h.clientDeselectAll)
            h.clientDeselectAll();
        if (h.clientRectSelect)
            h.clientRectSelect(x1, y1, x2, y2);
        // A pure client stops after its own hooks; a host that is also a client goes on to build
        // the group below.
        if (!gIsHost)
            return;
    }
    CObjectList* collected = CObjectList::create();
    FilterRectSelectionBestParty(collected, x1, y1, x2, y2, km::ObjLocalParty());
    // The event reaches whole groups: if the rectangle catches one member of a group of five, all
    // five are gathered here, though the new group takes just the one caught.
    CObjectSet everyone;
    for (CObjectList::Node* n = collected->first(); n; n = n->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        if (CObjectList* group = obj->cmdGroupMembership.pCmdGroupList)
            for (CObjectList::Node* m = group->first(); m; m = m->pNext)
                everyone.add(static_cast<_OBJECT*>(m->pObj));
        else
            everyone.add(obj);
    }
    // Each handle is resolved right before its event, so an object that no longer resolves is
    // skipped.
    for (const CObjHandle& handle : everyone.members())
        if (_OBJECT* obj = handle.getObject())
            do_event_fire(obj, kEventRectangleSelected, false);
    for (CObjectList::Node* n = collected->first(); n; n = n->pNext)
        ReleaseFromCmdGroup(static_cast<_OBJECT*>(n->pObj));
    // An empty rectangle ends here without touching the current selection through the hooks below.
    if (_OBJECT* first = static_cast<_OBJECT*>(collected->getFirst())) {
        for (CObjectList::Node* n = collected->first()->pNext; n; n = n->pNext)
            AppendCmdGroup(static_cast<_OBJECT*>(n->pObj), first, false, true, true);
        if (h.resetOrderMenuPage)
            h.resetOrderMenuPage();
        if (gIsClient && h.clientDeselectAll)
            h.clientDeselectAll();
        UnlockAllObjects();
        if (h.clearOrderMenu)
            h.clearOrderMenu();
        if (h.selectObject)
            h.selectObject(first);
        CCmdGroup* group = GetOrCreateCmdGroup(first, &first->cmdGroupMembership);
        // The position is cut to whole units before the offset is added: fX 100.7 with sOffsetX 16
        // gives 116.
        CCmdGroup::setLastPos(group, static_cast<int32_t>(first->fX) + first->sOffsetX,
                              static_cast<int32_t>(first->fY) + first->sOffsetY);
        CCmdGroup::setDirection(group, kGroupDirection);
        CCmdGroup::setAttr132(group, static_cast<int16_t>(g_ItemDb.getInt(first->sGroup, COL_FORMATION)));
    }
    collected->destroy();
}

void ScrollByScreens(int32_t dx, int32_t dy)
{
    const int32_t x = dx * CGfxEngine::s_lScreenWidth, y = dy * CGfxEngine::s_lScreenHeight;
    // A connected scroll hook takes the distance and replaces the clamped camera move below.
    if (const auto& scroll = GetFrameHooks().view.scrollView) {
        scroll(x, y);
        return;
    }
    // The inner max keeps the upper bound from falling below 0 on a map narrower than the screen,
    // which std::clamp does not allow. With a map of 2000 and a screen of 800, a camera at 1000
    // moved right by 800 stops at 1200.
    CameraPositionX = std::clamp(CameraPositionX + x, 0, std::max(0, gMapLayers.width - CGfxEngine::s_lScreenWidth));
    CameraPositionY = std::clamp(CameraPositionY + y, 0, std::max(0, gMapLayers.height - CGfxEngine::s_lScreenHeight));
}

void ChangeFontDelta(int16_t step)
{
    const DragRectangleHooks& h = GetDragRectangleHooks();
    fontDelta = static_cast<int16_t>(fontDelta + step);
    char line[32];
    std::snprintf(line, sizeof line, "fontdelta = %d\n", fontDelta);
    if (h.consoleLine)
        h.consoleLine(line);
    if (h.rebuildGameLogs)
        h.rebuildGameLogs(fontDelta);
}

void DamageUnderMouse(bool tenth)
{
    _OBJECT* obj = PickObjectAt(MouseMapX(), MouseMapY(), kPickUnderMouse);
    if (!obj)
        return;
    const int32_t max = do_obj_getMaxEnergy(obj);
    if (tenth) {
        // Integer division: a maximum of 250 deals 25, while one below 10 gives 0 and deals
        // nothing.
        if (max / 10 > 0)
            do_dmg_apply(max / 10, nullptr, obj, 1.0f);
        return;
    }
    do_dmg_apply(max, nullptr, obj, 1.0f);
    // The group's preferred target is cleared before the destruction check, while obj can still be
    // read.
    if (CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup)
        group->lPreferredTargetGoid = -1;
    do_obj_checkDestroyed(obj);
}

void GiveResources(bool everyKind)
{
    const auto& add = GetObjectHooks().resnet.addResources;
    if (!add)
        return;
    // Starts at 1, so party 0 receives nothing.
    for (int16_t party = 1; party < kPartyCount; ++party) {
        CPrice amounts;
        if (everyKind)
            std::fill(std::begin(amounts.amounts), std::end(amounts.amounts), kResourcesEach);
        else
            amounts.amounts[2] = kResourcesThird;
        add(party, amounts);
    }
}

void PauseOrStep(uint32_t mods)
{
    // The modifiers are compared as a whole: P alone toggles the pause, Shift alone asks for a
    // single step, and any other combination does nothing.
    if (mods == 0) {
        _datastream command(8);
        // Posts the opposite of the current state, two longs filling the 8 bytes; g_bPaused itself
        // is not changed here.
        command.writeLong(GCC_PAUSE).writeLong(g_bPaused ? 0 : 1);
        GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    } else if (mods == MODKEY_SHIFT) {
        g_bSingleStep = true;
    }
}

void NextPartyForSelection()
{
    CObjectList* selection = SelectionList();
    if (!selection)
        return;
    for (CObjectList::Node* n = selection->first(); n;) {
        // The successor is read before the party change, so the walk does not depend on this node
        // staying in the list.
        CObjectList::Node* next = n->pNext;
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        // Wraps round: the last party, kPartyCount - 1, is followed by 0.
        do_obj_setParty(static_cast<int16_t>((obj->sParty + 1) % kPartyCount), obj, false);
        n = next;
    }
}

void CopiesOrSpeed(uint32_t mods)
{
    if (!(mods & MODKEY_CTRL)) {
        SetGameSpeed((mods & MODKEY_SHIFT) ? -1 : 1);
        return;
    }
    CObjectList* selection = SelectionList();
    _OBJECT* first = selection ? static_cast<_OBJECT*>(selection->getFirst()) : nullptr;
    if (!first)
        return;
    const int32_t count = (mods & MODKEY_SHIFT) ? kCopiesWithShift : 1;
    // Taking off the first object's offset puts its offset point under the mouse: mouse 500 with
    // offset 16 creates at 484. All copies get this same position.
    const auto x = static_cast<float>(MouseMapX() - first->sOffsetX);
    const auto y = static_cast<float>(MouseMapY() - first->sOffsetY);
    for (int32_t i = 0; i < count; ++i)
        CreateObject(first->sParty, first->sGroup, x, y, nullptr, nullptr, kFromType, kFromType, kFromType, gObjectList,
                     gObjectPool);
}

} // namespace

DragRectangleHooks& GetDragRectangleHooks()
{
    static DragRectangleHooks hooks;
    return hooks;
}

int16_t DebugKeysEnabled()
{
    return g_debugSwitches.sWindowKeys;
}

// A relative name with backslashes, which callers pass through NativePath. Its folder must match
// kScreenshotFolder, the one created before writing.
std::string ScreenshotFileName()
{
    char name[96];
    std::snprintf(name, sizeof name, "screenshots\\TarvokScreenshot_%02d%02d_%02d%02d%02d.jpg", GetLocalTimePart(1),
                  GetLocalTimePart(2), GetLocalTimePart(5), GetLocalTimePart(4), GetLocalTimePart(6));
    return name;
}

void EndDragRectangle(int16_t startX, int16_t startY)
{
    if (!bDragRectPending)
        return;
    // Cleared before either branch, so one drag is handled once even if this is called again.
    bDragRectPending = 0;
    int32_t x1 = startX, y1 = startY, x2 = MouseMapX(), y2 = MouseMapY();
    if (!g_bPaused) {
        SelectRectangle(x1, y1, x2, y2);
        return;
    }
    x1 -= CameraPositionX;
    x2 -= CameraPositionX;
    y1 -= CameraPositionY;
    y2 -= CameraPositionY;
    // A drag may run in any direction, so the corners are sorted here. With the camera at 600, a
    // drag from 900 back to 700 becomes 300 and 100, passed on as 100 to 300.
    WriteRectangleScreenshot(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

int32_t DebugKeyCommands(uint32_t message, uintptr_t key)
{
    // The keys work outside network sessions, for host and client alike; this test comes before
    // the message type is looked at, so every message then returns 1.
    if (DebugKeysEnabled() == 0 || InSession())
        return 1;
    if (message != pf::kMessageKeyDown)
        return 0;
    const uint32_t mods = ModifierKeyState;
    const bool ctrl = (mods & MODKEY_CTRL) != 0;
    switch (static_cast<int>(key)) {
    case pf::VK_LEFT:
    case pf::VK_UP:
    case pf::VK_RIGHT:
    case pf::VK_DOWN:
        if (ctrl) {
            const int k = static_cast<int>(key);
            ScrollByScreens(k == pf::VK_LEFT ? -1 : (k == pf::VK_RIGHT ? 1 : 0),
                            k == pf::VK_UP ? -1 : (k == pf::VK_DOWN ? 1 : 0));
        }
        // Arrow keys return 1 even without Ctrl, when no scrolling took place.
        return 1;
    case 'J':
        if (_OBJECT* obj = PickObjectAt(MouseMapX(), MouseMapY(), kPickUnderMouse))
            do_obj_setBuilt((obj->lAttrs4 & ATTR4_BUILT) == 0, obj);
        return 0;
    case pf::VK_DELETE:
        DamageUnderMouse((mods & MODKEY_SHIFT) != 0);
        return 1;
    case pf::VK_ADD:
    case pf::VK_SUBTRACT:
        if (!ctrl)
            return 0;
        ChangeFontDelta(static_cast<int16_t>(key == pf::VK_ADD ? 1 : -1));
        return 1;
    case kKeyF4:
        GiveResources((mods & MODKEY_SHIFT) != 0);
        return 1;
    case 'P':
        PauseOrStep(mods);
        return 1;
    case 'I':
        NextPartyForSelection();
        return 1;
    case 'V':
        CopiesOrSpeed(mods);
        return 1;
    default:
        return 0;
    }
}
