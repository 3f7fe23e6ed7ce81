// Destination markers left by ground orders and rally points, and the command queue shown as
// dotted paths and as a debug list.
#include "units/DestinationMarkers.h"

#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/color.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/effects/Effects.h"
#include "objects/record/Object.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/PartyColors.h"
#include "services/GameClock.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "units/HandlerTable.h"
#include "units/NameTables.h"
#include "units/ObjectCallbacks.h"

#include <cmath>
#include <cstdio>

namespace km {

namespace {

constexpr uint32_t kGrey = 0xff808080u;
constexpr int16_t kDrawModeTinted = 4;
// Taken off both axes to centre the picture and also used as the marker's depth offset, so a
// picture of another size needs this value changed once for both.
constexpr int32_t kMarkerHalfSize = 40;

constexpr int16_t kDrawModeGrey = 5;
constexpr int16_t kDrawModeDebugLine = 111;
constexpr int32_t kDotSpacing = 20;
constexpr int32_t kIconHalfSize = 20;
constexpr int32_t kPatrolCatchDistance = 20;
// Tested after a row has been appended, so a box can pass the limit by one row and the dotted
// tail.
constexpr size_t kDebugBoxMostText = 3800;
constexpr int32_t kDebugColumnTop = 100;
constexpr int32_t kDebugBoxGap = 3;
constexpr int32_t kDebugBottomMargin = 100;

// A set is looked up once; a failed lookup is remembered as well.
struct NamedSet
{
    const char* name;
    bool looked = false;
    // A plain pointer that is not refreshed on its own: when the sets are replaced,
    // ForgetDestinationMarkerGraphics has to run, or drawing goes on with the old one.
    CGfxSet* set = nullptr;

    CGfxSet* get()
    {
        if (!looked) {
            const auto& find = GetGameResourceHooks().findGfx;
            set = find ? find(name) : nullptr;
            // Stays false while no lookup hook is installed, so drawing that starts too early does
            // not fix the null result for good.
            looked = find != nullptr;
        }
        return set;
    }
};

NamedSet g_bigCursors{"GUI_BigCursors"};
NamedSet g_destinationDots{"GUI_DestinationDots"};
NamedSet g_cursors{"GUI_Cursors"};

CGfxSet* BigCursors()
{
    return g_bigCursors.get();
}

CGfxSet* DestinationDots()
{
    return g_destinationDots.get();
}

CGfxSet* Cursors()
{
    return g_cursors.get();
}

// Null passes through: DrawAt and DrawDottedLine skip a null image, so callers can chain these
// without testing each frame.
PureGfx* Frame(CGfxSet* set, int32_t frame)
{
    return set ? set->get(frame) : nullptr;
}

// Uses the local player's colour, whoever owns the object whose queue is drawn.
uint32_t PartyTint()
{
    return ColorBlend(GetPartyColor(ObjLocalParty()), kGrey, 0.5f);
}

// Takes screen pixels of the top left corner; callers have already subtracted the camera position
// and half the image size.
void DrawAt(CGfxEngine* engine, PureGfx* image, int32_t x, int32_t y)
{
    if (engine && image)
        engine->drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
}

// A waypoint icon: the grey frame 0 of the cursors, then the tinted frame of the command.
void DrawIcon(CGfxEngine* engine, int32_t frame, int32_t x, int32_t y)
{
    CGfxSet* set = Cursors();
    if (!engine || !set)
        return;
    // Mode and colour are set on the engine instead of being passed with the image, so each of the
    // two layers needs its own pair first.
    engine->setDrawMode(kDrawModeGrey);
    engine->setColor(kGrey);
    DrawAt(engine, Frame(set, 0), x, y);
    engine->setDrawMode(kDrawModeTinted);
    engine->setColor(PartyTint());
    DrawAt(engine, Frame(set, frame), x, y);
}

// The icon frame a node's command shows at its waypoint; 0 for none.
int32_t IconFrame(const CCmdNode* node)
{
    switch (node->sCmd) {
    case GROUPCMD_BEAMUNITSUP:
        return 3;
    case GROUPCMD_UNLOAD:
        return 4;
    case GROUPCMD_SWITCHALTMODE:
        // A mode switch or a wait gets its icon only on the node that starts the order, while
        // beaming up and unloading show theirs whatever the flags say.
        return (node->lCmdFlags & CMDNODE_ORDERSTART) ? 1 : 0;
    case GROUPCMD_WAITFOROTHERS:
        return (node->lCmdFlags & CMDNODE_ORDERSTART) ? 2 : 0;
    default:
        return 0;
    }
}

// Both bits are needed, so callers compare the masked flags with this value; a plain non-zero test
// would also accept a node with just one of them.
constexpr uint32_t kPathPoint = CMDNODE_ORDERSTART | CMDNODE_POSITION;

// One row of the debug list for a node of the object's queue.
std::string DebugRow(_OBJECT* obj, const CCmdNode* node)
{
    // Longer text is cut off by snprintf at this size, so a long command name shortens the row
    // instead of overrunning it.
    char part[96];
    std::string row;
    if (const char* name = GroupCmdNames().getName(node->sCmd)) {
        if (node->lCmdFlags & CMDNODE_POSITION)
            std::snprintf(part, sizeof part, "%-30s [%d,%d] ", name, node->lDestX, node->lDestY);
        else
            std::snprintf(part, sizeof part, "%-30s ", name);
        row += part;
        if (const auto* target = static_cast<const _OBJECT*>(node->hCmdTarget.getObject())) {
            std::snprintf(part, sizeof part, "(o: %d) ", target->sObjNr);
            row += part;
        }
        const uint32_t given[4] = {CMDNODE_PARAM_A, CMDNODE_PARAM_B, CMDNODE_PARAM_C, CMDNODE_PARAM_D};
        const int16_t values[4] = {node->sParamA, node->sParamB, node->sParamC, node->sParamD};
        // Guarantees at least one value in the list, which the pop_back below relies on. With
        // flags A and C set and values 5 and 7, the text grows to "5,7," and ends as "(5,7) ".
        if (node->lCmdFlags & (CMDNODE_PARAM_A | CMDNODE_PARAM_B | CMDNODE_PARAM_C | CMDNODE_PARAM_D)) {
            std::string params;
            for (int i = 0; i < 4; ++i)
                if (node->lCmdFlags & given[i]) {
                    std::snprintf(part, sizeof part, "%d,", values[i]);
                    params += part;
                }
            params.pop_back();
            row += "(" + params + ") ";
        }
    } else {
        row += "???";
    }
    bool current = false;
    // The whole group is asked, not just this object, because its members can stand at different
    // nodes of the queue.
    ForEachCmdMember(obj, [&](_OBJECT* m) { current = current || m->cmdGroupMembership.pCurrentCmd == node; });
    if (current) {
        row = "\\B" + row + "   " + CGroupCmdUtils::getMemberLabel(obj, node);
    }
    const std::pair<uint32_t, char> flags[] = {
        {CMDNODE_MAIN, 'm'}, {CMDNODE_ORDERSTART, 'v'}, {CMDNODE_LASTING, 'o'}, {CMDNODE_ONESHOT, 'f'}, {CMDNODE_DONE, 'I'}};
    // Each flag keeps its own column, with a dot where it is unset: a node with only CMDNODE_MAIN
    // and CMDNODE_DONE ends in "m...I ;".
    for (const auto& [bit, letter] : flags)
        row += (node->lCmdFlags & bit) ? letter : '.';
    return row + " ;";
}

// Adapts the group index callback to the signature that forEach expects; the cast holds only for
// lists whose entries are _OBJECTs.
int32_t DrawMemberIndex(CTrackedObject* obj, void* context)
{
    return DrawGroupIndexDebugCallback(static_cast<_OBJECT*>(obj), context);
}

} // namespace

uint32_t DestinationMarkerColour(uint32_t partyColour, int32_t ageMs)
{
    // An age of 750 gives 0.25 and 3000 gives 1. Nothing is clamped here, so callers keep the age
    // between 0 and kMarkerLifeMs.
    const float faded = static_cast<float>(ageMs) / static_cast<float>(kMarkerLifeMs);
    return ColorBlend(ColorBlend(partyColour, kGrey, 0.5f), 0, faded);
}

_OBJECT* CreateDestinationMarker(int32_t x, int32_t y)
{
    // Only the clicking player's machine shows it: it must not take a uid of the game's sequence.
    const bool cosmetic = gAllocCosmetic;
    gAllocCosmetic = true;
    _OBJECT* marker = CreateObject(0, 0, static_cast<float>(x), static_cast<float>(y), nullptr, DrawDestination, 0,
                                   0, 0, gObjectList, gObjectPool);
    // Put back to the earlier value, not simply cleared, so a caller that is itself making
    // cosmetic objects keeps its setting.
    gAllocCosmetic = cosmetic;
    if (marker) {
        marker->sObjHeight = 0;
        // The picture is centred on the point: drawn at the depth of its bottom edge, the ground
        // in front of the point does not cover its lower half.
        marker->sHeightDrawOffset = kMarkerHalfSize;
    }
    return marker;
}

// Drawing is also the marker's clock: it ages only when this is called. Without an engine or a
// sprite set the picture is left out, but the time still advances and the marker still expires.
void DrawDestination(_OBJECT* obj)
{
    if (!obj || obj->sGroup == kMarkerRowLasting)
        return;
    CGfxEngine* engine = GetObjectDrawEngine();
    if (engine)
        PipeObjectEffects(engine, obj);
    obj->lAnimTime += g_lFrameTicks;
    // The remainder carries over to the next frame: 150 ms counts two steps and leaves 18 ms, so
    // slow frames lose no time.
    while (obj->lAnimTime >= kMarkerAnimStepMs) {
        obj->lAnimTime -= kMarkerAnimStepMs;
        ++obj->sCnt[0];
    }
    CGfxSet* set = BigCursors();
    if (engine && set) {
        if (PureGfx* image = set->get(kMarkerFrame)) {
            engine->setDrawMode(kDrawModeTinted);
            engine->setColor(DestinationMarkerColour(GetPartyColor(ObjLocalParty()), obj->lStateTime));
            engine->drawPureGfx(image, obj->fX - kMarkerHalfSize - static_cast<float>(CameraPositionX),
                                obj->fY - kMarkerHalfSize - static_cast<float>(CameraPositionY));
        }
    }
    // The age lives in the state time: a marker has no states.
    obj->lStateTime += g_lFrameTicks;
    if (obj->lStateTime >= kMarkerLifeMs) {
        // Wrapping keeps the age valid for DestinationMarkerColour if the routine runs again
        // before the marked object is removed; 3010 becomes 10.
        obj->lStateTime %= kMarkerLifeMs;
        obj->bDeleteMark = 1;
    }
}

void DrawFowOpener(_OBJECT*)
{
    // The returned set is dropped; the call only has the lookup done, so that DrawIcon later finds
    // the result cached.
    Cursors();
}

void DrawShotBlocker(_OBJECT*)
{
    Cursors();
}

void DrawSoundEmitter(_OBJECT*)
{
    Cursors();
}

int32_t DrawDottedLine(int32_t toX, int32_t toY, int32_t fromX, int32_t fromY, bool wholeSteps, PureGfx* image,
                       int32_t spacing)
{
    if (spacing <= 0)
        return 0;
    const float dx = static_cast<float>(toX - fromX), dy = static_cast<float>(toY - fromY);
    // The distance in spacings, fractions included. For 90 pixels at spacing 20 this is 4.5, so
    // five images are placed. With wholeSteps they stand 18 apart and the last is at 72; otherwise
    // they stand 20 apart and the last is at 80.
    const float e = std::sqrt(dx * dx + dy * dy) / static_cast<float>(spacing);
    const auto count = static_cast<int32_t>(e) + 1;
    // On the end point there is no way to divide: the one image stands at the start.
    const float divisor = e == 0.0f ? 1.0f : (wholeSteps ? static_cast<float>(count) : e);
    const float stepX = dx / divisor, stepY = dy / divisor;
    CGfxEngine* engine = GetObjectDrawEngine();
    for (int32_t k = 0; k < count; ++k)
        if (engine && image)
            engine->drawPureGfx(image, static_cast<float>(fromX) + stepX * static_cast<float>(k),
                                static_cast<float>(fromY) + stepY * static_cast<float>(k));
    // Worked out from the distance alone, so the answer is the same when the engine or the image
    // is missing and nothing was drawn.
    return count;
}

void DrawCommandPath(const CCmdNode* node, bool highlight, int32_t x, int32_t y)
{
    if (!node || !(node->lCmdFlags & CMDNODE_ORDERSTART))
        return;
    CGfxEngine* engine = GetObjectDrawEngine();
    CGfxSet* dots = DestinationDots();
    if (!engine || !dots)
        return;
    // From map point to screen, less half an icon, so that dots and end images are centred on the
    // path's points.
    const int32_t tx = node->lDestX - CameraPositionX - kIconHalfSize;
    const int32_t ty = node->lDestY - CameraPositionY - kIconHalfSize;
    const int32_t px = x - CameraPositionX - kIconHalfSize, py = y - CameraPositionY - kIconHalfSize;
    engine->setDrawMode(kDrawModeGrey);
    engine->setColor(kGrey);
    // Whole steps make the last dot stop one step short of the destination, which leaves that
    // place to the end image drawn next.
    DrawDottedLine(tx, ty, px, py, true, Frame(dots, 0), kDotSpacing);
    DrawAt(engine, Frame(dots, 2), tx, ty);
    engine->setDrawMode(kDrawModeTinted);
    engine->setColor(highlight ? kGrey : PartyTint());
    // The same end points and spacing as the grey pass, so each coloured dot lands exactly on its
    // grey one; the grey layer has to come first.
    DrawDottedLine(tx, ty, px, py, true, Frame(dots, 1), kDotSpacing);
    DrawAt(engine, Frame(dots, 3), tx, ty);
}

void DrawCommandQueueMarkers(_OBJECT* obj)
{
    const CCmdList* list = obj ? obj->cmdGroupMembership.pCmdList : nullptr;
    if (!list)
        return;
    // The start of the next segment. It begins at the object and moves to each path point as the
    // loop passes it.
    int32_t px = static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX));
    int32_t py = static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY));
    const CCmdNode* loopStart = nullptr;
    bool closing = false;
    if (obj->lCmdFlags & CMDFLAG_PATROL) {
        if (HasPatrolCommand(obj)) {
            loopStart = GetPatrolBeginCommand(obj);
        } else {
            // The pointer is in screen pixels, so the camera position is added to compare it with
            // waypoints on the map.
            loopStart = FindCommandAtPos(obj, MouseState.sX + CameraPositionX, MouseState.sY + CameraPositionY);
            closing = loopStart != nullptr;
        }
    }
    CGfxEngine* engine = GetObjectDrawEngine();
    bool highlight = false;
    for (const CCmdNode* node = list->pFirst; node; node = node->pNext) {
        // Once switched on, the highlight stays on for the rest of the queue. With no loop start
        // the comparison never holds, as node is not null here.
        if (node == loopStart)
            highlight = true;
        if ((node->lCmdFlags & kPathPoint) == kPathPoint) {
            DrawCommandPath(node, highlight, px, py);
            px = node->lDestX;
            py = node->lDestY;
        }
        // Placed at the last path point passed, so a command without a position of its own shows
        // its icon at the waypoint before it, or at the object if there was none.
        if (const int32_t frame = IconFrame(node))
            DrawIcon(engine, frame, px - CameraPositionX - kIconHalfSize, py - CameraPositionY - kIconHalfSize);
        // The jump closes the patrol loop, so nodes queued behind it are not drawn.
        if (node->sCmd == GROUPCMD_JMP_PATROLBEGIN)
            break;
    }
    if (closing) {
        int16_t bx = 0, by = 0;
        CGroupCmdUtils::getBasePos(obj, &bx, &by);
        // A temporary node that is never linked into the queue; DrawCommandPath reads only its
        // flags and destination. Here closing guarantees that loopStart is not null.
        CCmdNode closingSegment;
        closingSegment.lCmdFlags = kPathPoint;
        closingSegment.lDestX = loopStart->lMarkX;
        closingSegment.lDestY = loopStart->lMarkY;
        DrawCommandPath(&closingSegment, true, bx, by);
    }
}

std::vector<CommandQueueDebugBox> CommandQueueDebugBoxes(_OBJECT* obj)
{
    std::vector<CommandQueueDebugBox> boxes;
    const CCmdList* list = obj ? obj->cmdGroupMembership.pCmdList : nullptr;
    if (!list)
        return boxes;
    for (const CCmdNode* node = list->pFirst; node; node = node->pNext) {
        // A node with -1 in both fields has no point of its own and joins the box before it.
        const bool ownPoint = node->lParamX != -1 || node->lParamY != -1;
        // Only the latest box is compared. Nodes with points A, none, B, A give three boxes: A
        // with two rows, then B, then A again. The first node opens a box even without a point.
        if (boxes.empty() || (ownPoint && (node->lParamX != boxes.back().x || node->lParamY != boxes.back().y)))
            boxes.push_back({node->lParamX, node->lParamY, {}});
        std::string& text = boxes.back().text;
        text += DebugRow(obj, node);
        if (text.size() > kDebugBoxMostText) {
            text += "......;......;......;";
            // Ends the whole list, not just this box, so later nodes are missing from the result.
            break;
        }
    }
    return boxes;
}

void DrawCommandQueueDebug(_OBJECT* obj)
{
    if (!obj)
        return;
    if (!obj->cmdGroupMembership.pCmdList) {
        gfx_drawDebugTextBox(kDebugColumnTop, kDebugColumnTop, "Commandqueue: empty", 0);
        return;
    }
    CGfxEngine* engine = GetObjectDrawEngine();
    int32_t x = kDebugColumnTop, y = kDebugColumnTop;
    for (const CommandQueueDebugBox& box : CommandQueueDebugBoxes(obj)) {
        const uint32_t size = gfx_drawDebugTextBox(x, y, box.text.c_str(), 0);
        // The text box answers its size packed in one value, width in the low 16 bits and height
        // in the high 16: 0x003C0078 means 120 wide and 60 high.
        const auto width = static_cast<int32_t>(size & 0xffff), height = static_cast<int32_t>(size >> 16);
        if (engine) {
            engine->setDrawMode(kDrawModeDebugLine);
            engine->setColor(kGrey);
            engine->drawLine(x, y, box.x - CameraPositionX, box.y - CameraPositionY);
        }
        y += height + kDebugBoxGap;
        // Tests where the next box would start; past the limit it goes to the top of a new column,
        // moved right by the width of the box just drawn.
        if (y > CGfxEngine::s_lScreenHeight - kDebugBottomMargin) {
            y = kDebugColumnTop;
            x += width + kDebugBoxGap;
        }
    }
    if (CObjectList* members = obj->cmdGroupMembership.pCmdGroupList)
        members->forEach(DrawMemberIndex, nullptr);
}

void ForgetDestinationMarkerGraphics()
{
    for (NamedSet* s : {&g_bigCursors, &g_destinationDots, &g_cursors})
        *s = NamedSet{s->name};
}

void InstallDestinationMarkers()
{
    // The strings are the keys the routines are registered under, so renaming a function must not
    // change its string.
    RegisterHandlerRoutine("DrawDestination", &DrawDestination);
    RegisterHandlerRoutine("DrawFowOpener", &DrawFowOpener);
    RegisterHandlerRoutine("DrawShotBlocker", &DrawShotBlocker);
    RegisterHandlerRoutine("DrawSoundEmitter", &DrawSoundEmitter);
}

} // namespace km
