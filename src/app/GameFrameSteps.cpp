// The game frame's view steps: the game view in its drawing order, the map shapes' pools, the
// highlights, the fog of war, the mini map, the parties and the music, the client's view report
// and the developer command file.
#include "app/GameFrameSteps.h"

#include "app/GameExit.h"
#include "app/GameMouse.h"
#include "app/GameView.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/ShellScripts.h"
#include "control/SelectionGroups.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/Font.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/color.h"
#include "map/3DShapeGrid.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "map/MapRenderPass.h"
#include "objects/record/Object.h"
#include "objects/ObjectDebugPanel.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ObjectRender.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/PartyColors.h"
#include "objects/tick/WorldTick.h"
#include "platform/Paths.h"
#include "services/CommandLineSettings.h"
#include "services/DebugSwitches.h"
#include "services/Easing.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/MouseInput.h"
#include "services/NetMsgIds.h"
#include "services/NetMsgTypes.h"
#include "services/PartyRecord.h"
#include "services/ScreenState.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "services/ShellState.h"
#include "units/MapPanel.h"
#include "units/ObjectStateOps.h"
#include "zaririvo_lib/ScriptContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives the frame hooks their drawing and update steps. The view step places the camera, draws the
// terrain and the objects under a temporary highlight, then lays the fog, the group box and the
// bars over them, so its order decides what covers what. A level load only raises a flag, and the
// next view step sizes and fills the map shapes' vertex pools before it draws. The other steps
// advance the party records, report a client's view, poll a script file and keep the mini map.
// What they remember between frames sits in the statics below.
constexpr int32_t kCommandFileMax = 32000;
// Compared with frame ticks divided by the speed factor, so a faster game does not poll the file
// more often.
constexpr int32_t kCommandFilePeriodMs = 1000;
// While the window is inactive no time is summed; each fifth call is due instead.
constexpr int32_t kInactiveCommandFileCalls = 5;
// Limits the static and the dynamic pool alike; a static total of exactly 65536 still fits,
// because the test is "greater than".
constexpr int32_t kMaxPoolVertices = 65536;
// Spare room for shapes that are rebuilt: 10000 counted vertices reserve 40000, while 20000 would
// need 80000 and are cut to kMaxPoolVertices.
constexpr int32_t kDynamicPoolFactor = 4;
constexpr int32_t kHighlightMargin = 50;
// The largest 16-bit value, so nothing drawn with a layer of this type can lie above the overlays.
constexpr int16_t kLayerTop = 0x7fff;
// Bits of the drawing mask (switch 551): the main objects' pass is left out.
constexpr int32_t kMaskNoObjects = 0x100;
// Debug flag word bits.
constexpr uint32_t kDebugPipeView = 0x40;
constexpr uint32_t kDebugPoolStats = 0x800;
// Indexed by pool number, so the order must match kPoolStatic and kPoolDynamic.
constexpr const char* kPoolNames[3] = {"VCP_SPRITE", "VCP_MAPSHAPE_STATIC", "VCP_MAPSHAPE_DYNAMIC"};
// One thirty-second; the fog scale below is one 128th, a quarter of it. Both are powers of two and
// therefore exact as floats.
constexpr float kMiniMapScale = 0.03125f;
constexpr float kFogOverlayScale = 0.0078125f;

int32_t s_commandFileCalls = 0;
// Holds the part of a second left over from the last due call, see CommandFileDue.
int32_t s_commandFileMs = 0;
// Raised by the level's setObjectsLoaded hook and lowered by RenderGameView, so the pools are
// built once per load and only when there is an engine to build them.
bool s_levelObjectsLoaded = false;
// Set only between HighlightSelection and UnhighlightSelection, so that the object that was lit is
// the one cleared. Not owned.
km::_OBJECT* s_pickedObject = nullptr;

CGameGfxEngine* GameEngine()
{
    // The cast gives null both without an engine and with one of another class; the fog and mini
    // map steps then do nothing.
    return dynamic_cast<CGameGfxEngine*>(CGfxEngine::primary());
}

km::CObjectList* SelectionList()
{
    // The hook may be unset, so callers must take null as "no selection".
    const auto& selection = km::GetObjectHooks().later.selectionList;
    return selection ? selection() : nullptr;
}

// A scratch list held for one step and always given back.
class ScratchList
{
public:
    // The list is locked under the caller's line and file. When no list is free, get() returns
    // null and the user must stop there.
    ScratchList(int32_t line, const char* file) : m_list(km::GetNextFreeObjectPtrs())
    {
        if (m_list)
            km::LockAndClearObjectPtrs(line, m_list, file);
    }
    ~ScratchList()
    {
        if (!m_list)
            return;
        // Emptied before it is unlocked, since another user may take it from then on.
        m_list->clear();
        km::UnlockObjectPtrs(m_list);
    }
    // A copy would unlock the same list a second time.
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    km::CObjectList* get() const { return m_list; }

private:
    km::CObjectList* m_list;
};

template <class F> void ForEachObject(const km::CObjectList* list, F f)
{
    for (const km::CObjectList::Node* n = list ? list->first() : nullptr; n;) {
        // The successor is read before f runs, so f may remove the node it was called for, but not
        // the one after it. A null list counts as empty.
        const km::CObjectList::Node* next = n->pNext;
        f(static_cast<km::_OBJECT*>(n->pObj));
        n = next;
    }
}

// ---- highlight ----

void SetHighlight(km::_OBJECT* picked, int32_t on)
{
    // A selection wins over the picked object, which is then ignored. Without one the search goes
    // from the client's selection group to the command group to the single object, and the first
    // that exists takes the flag.
    if (km::CObjectList* selection = SelectionList(); selection && selection->lObjectCnt > 0) {
        ForEachObject(selection, [on](km::_OBJECT* obj) { obj->bHighlighted = on; });
        return;
    }
    if (!picked)
        return;
    if (GetShellNet().isClient())
        if (km::CSelectionGroup* group = km::cui_findGroupOf(picked)) {
            // Members are kept as handles, and one whose object is gone gives null.
            for (const km::CObjHandle& h : group->set.members())
                if (km::_OBJECT* obj = h.getObject())
                    obj->bHighlighted = on;
            return;
        }
    // A client gets here too when the picked object is in no selection group.
    if (const km::CObjectList* members = picked->cmdGroupMembership.pCmdGroupList; members && members->lObjectCnt > 0) {
        ForEachObject(members, [on](km::_OBJECT* obj) { obj->bHighlighted = on; });
        return;
    }
    picked->bHighlighted = on;
}

void DrawMainObjects()
{
    // The object draw routines use the engine set here, so it must be set before the list is
    // drawn.
    km::SetObjectDrawEngine(CGfxEngine::primary());
    km::DrawObjectList(km::gDrawList, false, true);
}

// ---- command file ----

bool CommandFileDue()
{
    // Counted on active calls as well, so the first due call after the window loses focus may come
    // in fewer than five.
    ++s_commandFileCalls;
    if (!bAppActive)
        return s_commandFileCalls % kInactiveCommandFileCalls == 0;
    // A speed factor of 0 or less counts as 1, which keeps the division below defined.
    const float speed = speedFactor > 0.0f ? speedFactor : 1.0f;
    // At speed 2 a frame of 40 ticks adds 20 ms. The sum is cut to whole milliseconds.
    s_commandFileMs = static_cast<int32_t>(static_cast<float>(g_lFrameTicks) / speed + static_cast<float>(s_commandFileMs));
    if (s_commandFileMs < kCommandFilePeriodMs)
        return false;
    // The remainder is kept, so 1016 ms leaves 16 for the next second. Whole seconds beyond the
    // first are dropped: 2500 ms gives one run and leaves 500.
    s_commandFileMs %= kCommandFilePeriodMs;
    return true;
}

// The mission timer's banner on the game's engine.
class EngineBannerCanvas : public MissionTimerCanvas
{
public:
    // Keeps only a reference, so the engine must outlive the canvas; DrawHudObjects makes one on
    // the stack for each call.
    explicit EngineBannerCanvas(CGfxEngine& engine) : m_engine(engine) {}
    int32_t screenWidth() override { return CGfxEngine::s_lScreenWidth; }
    bool setFont(const char* name) override
    {
        const auto& find = GetGameExitHooks().findFont;
        // A failed lookup also forgets the earlier font: textWidth and lineHeight then give 0,
        // while the engine keeps the font it had.
        m_font = find ? find(name) : nullptr;
        if (m_font)
            m_engine.setFont(m_font);
        return m_font != nullptr;
    }
    int32_t textWidth(const char* text) override
    {
        return m_font && text ? m_font->getTextWidth(static_cast<int32_t>(std::strlen(text)), text) : 0;
    }
    int32_t lineHeight() override { return m_font ? m_font->sMaxHeight + m_font->sLineSpacing : 0; }
    void setDrawMode(int32_t mode) override { m_engine.setDrawMode(static_cast<int16_t>(mode)); }
    void setColor(uint32_t argb) override { m_engine.setColor(argb); }
    void setGradient(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) override
    {
        m_engine.setGradient(c0, c1, c2, c3);
    }
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        m_engine.drawRect(nullptr, x1, y1, x2, y2);
    }
    void drawText(const char* text, int32_t x, int32_t y) override { m_engine.drawText(text, x, y); }

private:
    CGfxEngine& m_engine;
    km::CFont* m_font = nullptr;
};

} // namespace

// ---- the game view ----

void RenderGameView()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    // Done before anything is drawn, because the shapes have no vertices in the pools until they
    // are built.
    if (s_levelObjectsLoaded) {
        CreateMapShapePools();
        s_levelObjectsLoaded = false;
    }
    engine->setMapView(km::CameraPositionX, km::CameraPositionY, 64);
    engine->resetDrawMode();
    km::DrawTerrain();
    // Set for the object pass alone and cleared before the overlays are drawn.
    engine->setFlags(CGfxEngine::F_MARKDRAWN);
    if (!(g_debugSwitches.lDrawMask & kMaskNoObjects)) {
        if (g_bUserInteraction) {
            // The highlight is a flag on the objects themselves, so it must be taken back straight
            // after the pass. Without user interaction nothing is lit.
            HighlightSelection();
            DrawMainObjects();
            UnhighlightSelection();
        } else {
            DrawMainObjects();
        }
    }
    engine->setLayer(kLayerTop);
    engine->clearFlags(CGfxEngine::F_MARKDRAWN);
    km::DrawObjectDebugPanel(km::gDrawList, false);
    // The fog comes after the objects and so covers them; the group box and the cut-scene bars
    // come later and stay visible over it.
    DrawFogOfWarStep();
    DrawGroupHighlight();
    Cinescope_draw(engine);
}

void RenderGameFramePipe()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    CGfxEngine::s_sDrawMode = -1;
    engine->setDrawMode(110);
    // From here to endPipe the draw calls are recorded; replayPipe then draws them, and resetPipe
    // leaves the pipe empty for the next frame.
    engine->beginPipe();
    engine->sceneBegin();
    engine->pushClipRect(0, 0, CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight, 0);
    engine->setDrawMode(111);
    engine->setDrawMode(110);
    engine->setColor(0xFF202008);
    // The far corner is given as the last pixel, so a 1024 wide screen is filled from 0 to 1023.
    engine->drawRect(nullptr, 0, 0, CGfxEngine::s_lScreenWidth - 1, CGfxEngine::s_lScreenHeight - 1);
    km::SetObjectDrawEngine(engine);
    // Walks the list of all objects rather than the draw list, and skips shapes that have no draw
    // routine.
    ForEachObject(km::gObjectList, [](km::_OBJECT* obj) {
        if (obj->sGroup == km::GROUP_3DSHAPE && obj->pfnDraw)
            obj->pfnDraw(obj);
    });
    engine->sceneEnd();
    // Only reports the state; the steps after it run in any case.
    if (!engine->isRecording())
        km::ErrorBox("endPipe() called without beginPipe().");
    engine->endPipe();
    engine->popClipRect(0);
    engine->gfxCachesUnlock();
    engine->replayPipe();
    engine->resetPipe();
    engine->sceneFlush();
}

// ---- map shapes ----

void CreateMapShapePools()
{
    CGfxEngine* engine = CGfxEngine::primary();
    // A width of 0 means no map is loaded.
    if (!engine || km::gMapLayers.width <= 0)
        return;
    // The level's map shapes are the neutral party's objects of their type, wherever they lie.
    std::vector<GfxMapShape*> shapes;
    int32_t staticTotal = 0, dynamicTotal = 0;
    // The work takes two passes, because the pools need their final sizes before the first shape
    // can be built into one. This pass prepares and counts the shapes, and the loop at the end
    // builds them.
    ForEachObject(km::gObjectList, [&](km::_OBJECT* obj) {
        if (obj->sGroup != km::GROUP_3DSHAPE || obj->sParty != 0 || !obj->pShape)
            return;
        GfxMapShape& shape = obj->pShape->mesh;
        shape.refresh();
        shape.bRebuild = 1;
        // The count below is taken from the prepared shape, so refresh and prepare must come
        // first.
        shape.prepare();
        const int32_t count = shape.countIndices();
        if (shape.isDynamic()) {
            // Dynamic shapes are not turned away here; their pool is capped when it is created. A
            // static shape is tested alone: at a total of 65000 one of 1000 is left out, and a
            // later one of 500 still fits.
            dynamicTotal += count;
        } else if (staticTotal + count > kMaxPoolVertices) {
            // A vertex handle counts its first vertex and its length in 16 bits.
            log_printf("[W] map shape %d at (%d, %d) has no room in %s (%d vertices), not built\n", obj->sObjNr,
                       static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY), kPoolNames[1], kMaxPoolVertices);
            return;
        } else {
            staticTotal += count;
        }
        // Reached only by shapes that have room, so a static shape that was turned away is not
        // built below.
        shapes.push_back(&shape);
    });
    kmgapi& api = engine->subApi();
    // A pool of no vertices is no pool: the device makes no empty buffers.
    const auto create = [&api](int16_t pool, int32_t vertices) {
        if (vertices > 0)
            api.vcp_create(pool, vertices);
        else
            api.vcp_free(pool);
    };
    create(GfxMapShape::kPoolStatic, staticTotal);
    // The product is cut to the same limit as the static pool; with no dynamic shapes it is 0 and
    // the pool is freed.
    create(GfxMapShape::kPoolDynamic, std::min(kDynamicPoolFactor * dynamicTotal, kMaxPoolVertices));
    for (GfxMapShape* shape : shapes)
        shape->build(false, shape->isDynamic() ? GfxMapShape::kPoolDynamic : GfxMapShape::kPoolStatic);
}

void DrawVertexPoolStats()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !(g_lDebugFlags & kDebugPoolStats))
        return;
    // Without the font the text appears in whichever font the engine has set.
    const auto& find = GetGameExitHooks().findFont;
    if (km::CFont* font = find ? find("fnt_ig9") : nullptr)
        engine->setFont(font);
    for (int16_t pool = 0; pool < 3; ++pool) {
        const kmgVCPool* p = engine->subApi().vcp_get(pool);
        // A pool that does not exist leaves its column empty. The column follows the pool number:
        // on a 1024 wide screen the texts start at 10, 266 and 522.
        if (!p)
            continue;
        char text[256];
        std::snprintf(text, sizeof text, "%s:\n m_lVertices:%d\n m_lUIDStart:%d\n m_lUIDNext:%d\n m_lVertexNext:%d\n",
                      kPoolNames[pool], p->m_lVertices, p->m_lUIDStart, p->m_lUIDNext, p->m_lVertexNext);
        engine->setDrawMode(4);
        engine->setColor(0xFFFFFFFF);
        engine->setDrawEffect(CGfxEngine::EFFECT_SHADOWTEXT, 2);
        engine->drawText(text, pool * (CGfxEngine::s_lScreenWidth / 4) + 10, 10);
    }
    // Takes the shadow off again, or later text would be drawn with it.
    engine->setDrawEffect(0, 0);
}

// ---- HUD, highlights, markers ----

void DrawHudObjects()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    km::SetObjectDrawEngine(engine);
    // A negative number means there is no map panel. It is drawn before the interface objects,
    // which therefore lie over it.
    if (const int16_t map = g_sShellObjects[0]; map >= 0)
        km::DrawMapOnHud(km::MainObject(map));
    km::DrawObjectList(km::gInterfaceList, false, false);
    EngineBannerCanvas canvas(*engine);
    DrawMissionTimer(g_MissionTimer, canvas);
}

void DrawGroupHighlight()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || g_lHighlightGoid == -1)
        return;
    // The matches are gathered first because they are needed twice: the first one gives the party
    // colour, and all of them together give the box.
    ScratchList found(__LINE__, __FILE__);
    if (!found.get())
        return;
    // Only objects in the sight list are looked at, so a group with no member there gets no box.
    ForEachObject(g_WorldLists.sightList, [&](km::_OBJECT* obj) {
        if (obj->goid == g_lHighlightGoid)
            found.get()->insert(obj);
    });
    auto* first = static_cast<km::_OBJECT*>(found.get()->getFirst());
    if (!first)
        return;
    km::ObjectScreenBox box;
    ForEachObject(found.get(), [&box](km::_OBJECT* obj) { km::GetObjectScreenBox(obj, box); });
    // Still the start value when no object widened the box; there is nothing to frame then.
    if (box.x1 == km::ObjectScreenBox::kEmpty)
        return;
    // From map to screen with the margin added outwards: a left edge at 1000 with the camera at
    // 800 gives 1000 - 50 - 800 = 150.
    const int32_t x1 = box.x1 - kHighlightMargin - km::CameraPositionX;
    const int32_t y1 = box.y1 - kHighlightMargin - km::CameraPositionY;
    const int32_t x2 = box.x2 + kHighlightMargin - km::CameraPositionX;
    const int32_t y2 = box.y2 + kHighlightMargin - km::CameraPositionY;
    engine->setDrawMode(111);
    // The fill is the party's colour at a third of its brightness. The grey frame is drawn after
    // it so that the fill does not cover its lines.
    engine->setColor(km::do_color_scaleRgb(km::GetPartyColor(first->sParty), 0.33f));
    engine->drawRect(nullptr, x1, y1, x2, y2);
    engine->setDrawMode(111);
    engine->setColor(0xFFA0A0A0);
    engine->setLineWidth(1);
    engine->drawFrame(x1, y1, x2, y2);
}

void DrawPointMarkers(int32_t count, const float* points)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !points)
        return;
    engine->setColor(0xFF101010);
    engine->setDrawMode(51);
    for (int32_t i = 0; i < count; ++i) {
        // Three floats per point, so point 2 reads elements 6 to 8 and the caller must supply 3 *
        // count of them. A count of 0 draws nothing.
        const float* p = points + 3 * i;
        engine->drawDisc(km::ClampedInt(p[0]) - km::CameraPositionX, km::ClampedInt(p[1]) - km::CameraPositionY,
                         km::ClampedInt(p[2]), 5, 1.0f);
    }
}

void HighlightSelection()
{
    // Cleared first, so that with a selection no earlier pick is left over.
    s_pickedObject = nullptr;
    km::CObjectList* selection = SelectionList();
    if (!selection || selection->lObjectCnt == 0)
        s_pickedObject =
            km::PickObjectAt(km::CameraPositionX + MouseState.sX, km::CameraPositionY + MouseState.sY, 1);
    SetHighlight(s_pickedObject, 1);
}

void UnhighlightSelection()
{
    // Looks the selection up again instead of remembering it, so the selection must not change
    // between the two calls, or objects that left it would stay lit.
    SetHighlight(s_pickedObject, 0);
    s_pickedObject = nullptr;
}

void DrawFogOfWarStep()
{
    CGameGfxEngine* engine = GameEngine();
    if (!engine || !g_debugSwitches.bFogOfWar || !gFogOfWarView)
        return;
    const int16_t party = km::ObjLocalParty();
    // A party with bNoFow sees no fog. The number is checked before it is used as an index, and
    // with an invalid one the fog is drawn.
    if (km::IsValidParty(party) && g_Parties[party].bNoFow)
        return;
    const CFogOfWarMap& fog = *gFogOfWarView;
    engine->drawFogOfWar(gFogOfWarView.get(), fog.fCellWidth, fog.fCellHeight, km::CameraPositionX,
                         km::CameraPositionY);
}

// ---- parties, network, command file ----

void UpdatePartiesAndMusic()
{
    const int16_t local = km::ObjLocalParty();
    const auto underAttack = [local] {
        return km::IsValidParty(local) && (g_Parties[local].lAlarmFlags & PARTY_ALARM_UNDER_ATTACK) != 0;
    };
    // Read before the records advance, because party_update may change the alarm flags; the
    // comparison after the loop finds the change.
    const bool before = underAttack();
    for (PartyRecord& record : g_Parties)
        party_update(record, g_lFrameTicks);
    const bool now = underAttack();
    // Switched only when the state changes, not on each frame of an attack. Mode 2 plays under
    // attack, mode 1 otherwise.
    if (now != before)
        km::SwitchMusicMode(now ? 2 : 1);
}

void SendClientViewRect()
{
    ShellNetServices& net = GetShellNet();
    if (!net.isClient())
        return;
    // The host files the view under the sending player, who need not own the party of the same number.
    const std::function<int16_t()>& localPlayer = GetFrameHooks().net.localPlayer;
    // The rectangle is in map coordinates, with right and bottom just past the view: a camera at
    // 300 on a 1024 wide screen sends 300 and 1324. The fields have 16 bits, so values up to 32767
    // fit.
    NetMsg<NETMSG_CLIENTTELLVIEWPORT>{
        .player = localPlayer ? localPlayer() : int16_t(0),
        .left = static_cast<int16_t>(km::CameraPositionX),
        .top = static_cast<int16_t>(km::CameraPositionY),
        .right = static_cast<int16_t>(km::CameraPositionX + CGfxEngine::s_lScreenWidth),
        .bottom = static_cast<int16_t>(km::CameraPositionY + CGfxEngine::s_lScreenHeight)}
        .write(net.immediate());
}

void RunCommandFile()
{
    // CommandFileDue stands first because it advances the counters, which must go on while
    // developer mode is locked.
    if (!CommandFileDue() || !IsDeveloperModeUnlocked())
        return;
    const std::optional<std::string> path = platform::ResolvePath("cmd.script", "", platform::PathScope::Confined);
    std::error_code error;
    // Called with an error code, so a failed lookup returns false instead of throwing. A folder of
    // that name is ignored too.
    if (!path || !std::filesystem::is_regular_file(*path, error))
        return;
    std::string text;
    {
        // The block closes the stream before the file is removed; Windows does not delete a file
        // that is open this way.
        std::ifstream in(*path, std::ios::binary);
        text.resize(kCommandFileMax);
        in.read(text.data(), kCommandFileMax);
        // Cut to the bytes really read: a file of 120 bytes gives 120, one that cannot be read
        // gives none, and text beyond 32000 bytes is dropped.
        text.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    // A file is run once: it goes before its lines run, so a line that fails cannot run it again.
    std::filesystem::remove(*path, error);
    CScriptContext context(0);
    if (CScriptThread* parent = GameRegistrationsThread())
        context.setParent(parent);
    // The text is passed as a C string, so it ends at the first zero byte in the file.
    if (!context.addDirectCode(text.c_str()) || !context.compile()) {
        log_printf("%s\n", context.get() ? context.get() : "");
        return;
    }
    // The message goes through "%s", so a percent sign in it is not taken as a format.
    if (context.execute(nullptr) != 0)
        log_printf("%s\n", context.get() ? context.get() : "");
}

// ---- mini map ----

void RefreshMiniMap()
{
    CGameGfxEngine* engine = GameEngine();
    if (!engine)
        return;
    engine->updateMiniMapFog(gFogOfWarView.get());
    engine->refreshMiniMapTiles();
}

void CreateLevelMiniMap()
{
    CGameGfxEngine* engine = GameEngine();
    if (!engine)
        return;
    // Held to 0 to 32767, since a width of 40000 would turn negative in 16 bits.
    const auto edge = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, 0, 0x7FFF)); };
    // The mini map must exist before its region, tiles and fog can be filled, so this call comes
    // first.
    engine->createMiniMap(edge(km::gMapLayers.width), edge(km::gMapLayers.height), kMiniMapScale, kFogOverlayScale);
    // The region is in min tiles, one sample each.
    engine->updateMiniMapRegion([](km::_mrb& raster, float scale) {
        km::gMapLayers.renderMiniMap(raster, 0, 0, km::gMapLayers.tilesX, km::gMapLayers.tilesY, scale);
    });
    engine->refreshMiniMapTiles();
    engine->updateMiniMapFog(gFogOfWarView.get());
}

// ---- HUD panel ----

void SetHudPanelMode(int32_t mode)
{
    GameViewHooks& hooks = GetGameViewHooks();
    g_lHudPanelMode = mode;
    const int32_t w = CGfxEngine::s_lScreenWidth;
    // A mode with no case here, such as 5, is still stored but keeps the place, offset and icon of
    // the mode before. On a 1024 wide screen mode 1 puts x at 834 and mode 2 at 768.
    switch (mode) {
    case 1: g_lHudPanelX = w - 190, g_fHudPanelOffset = -66.0f, g_lHudPanelIcon = 6944; break;
    case 2: g_lHudPanelX = w - 256, g_fHudPanelOffset = 0.0f, g_lHudPanelIcon = 6944; break;
    case 3:
    case 6: g_lHudPanelX = w - 256, g_fHudPanelOffset = 0.0f, g_lHudPanelIcon = 6945; break;
    case 4: g_lHudPanelX = w - 206, g_fHudPanelOffset = -50.0f, g_lHudPanelIcon = 6944; break;
    default: break;
    }
    // Both slides are sent to 256 first. One that already stands there turns back to 0 with the
    // new mode; one still on its way, say at 100, keeps 256 as its target. The test is for
    // equality, so a slide has to stop at exactly 256.
    g_fHudSlideTarget[0] = g_fHudSlideTarget[1] = 256.0f;
    if (g_fHudSlidePos[0] == 256.0f) {
        g_ucHudPanelState = static_cast<uint8_t>(mode);
        g_fHudSlideTarget[0] = 0.0f;
    }
    if (g_fHudSlidePos[1] == 256.0f) {
        g_ucHudPanelState = static_cast<uint8_t>(mode);
        // The shown icon changes only when the second slide stands at 256, while g_lHudPanelIcon
        // changes at once.
        g_lHudShownIcon = g_lHudPanelIcon;
        g_fHudSlideTarget[1] = 0.0f;
        CallStep(hooks.fileTransferCleanup);
        // The free view: the pointer warps to (320, 240) and the mouse works in relative mode.
        if (mode == 6)
            CallStep(hooks.enterCapturedMouse);
    }
}

// ---- wiring ----

GameViewHooks& GetGameViewHooks()
{
    // Made on the first call, so hooks can be filled whatever the order in which the files'
    // statics are set up.
    static GameViewHooks hooks;
    return hooks;
}

void ConnectGameFrameSteps()
{
    FrameHooks& h = GetFrameHooks();
    h.view.runCommandFile = RunCommandFile;
    h.view.renderGameFramePipe = RenderGameFramePipe;
    h.view.reportClientView = SendClientViewRect;
    h.view.updatePartiesAndMusic = UpdatePartiesAndMusic;
    // A lambda, so that the ticks and the local party are read at each call and not when the hook
    // is filled.
    h.view.refreshFogOfWar = [] { FogOfWarTick(g_lFrameTicks, km::ObjLocalParty()); };
    h.view.renderGameView = RenderGameView;
    h.view.refreshMiniMap = RefreshMiniMap;
    GetGameViewHooks().enterCapturedMouse = EnterFreeViewMouse;
    h.view.setRecordDrawnRects = [](bool on) {
        if (CGfxEngine* engine = CGfxEngine::primary())
            on ? engine->setFlags(CGfxEngine::F_SHOWRECTS) : engine->clearFlags(CGfxEngine::F_SHOWRECTS);
    };
    h.hud.drawHudObjects = DrawHudObjects;
    h.dev.drawVertexPoolStats = DrawVertexPoolStats;
    // The main objects draw in the game view; the step after the overlays draws the marker list.
    h.units.drawMapObjects = [] {
        km::SetObjectDrawEngine(CGfxEngine::primary());
        km::DrawObjectList(km::gMarkerList, false, false);
    };
    // Only raises the flag; the pools wait for the next RenderGameView.
    km::GetLevelHooks().setObjectsLoaded = [] { s_levelObjectsLoaded = true; };
    GetLevelStartHooks().createMiniMap = [] {
        // A dedicated host gets no mini map.
        if (!IsDedicated())
            CreateLevelMiniMap();
    };
}

void ResetGameFrameStepsForTests()
{
    s_commandFileCalls = 0;
    s_commandFileMs = 0;
    s_levelObjectsLoaded = false;
    s_pickedObject = nullptr;
    g_lHudPanelMode = 1;
    g_lHudPanelX = 0;
    g_ucHudPanelState = 0;
    // Drops the captured-mouse hook as well, so a test that needs it has to call
    // ConnectGameFrameSteps again.
    GetGameViewHooks() = GameViewHooks{};
}

int32_t g_lHudPanelMode = 1;
int32_t g_lHudPanelX = 0;
uint8_t g_ucHudPanelState = 0;
