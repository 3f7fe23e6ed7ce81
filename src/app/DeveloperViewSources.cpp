// What the developer's views read of the running game, and the engine's texts they write with.
#include "app/DeveloperViews.h"

#include "app/GameExit.h"
#include "app/LevelStart.h"
#include "control/RouteServer.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/Font.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/StrDupMem.h"
#include "kmgen_lib/_txtSplit.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "net/Multiplayer.h"
#include "objects/ObjectStore.h"
#include "objects/ResNetwork.h"
#include "objects/Triggers.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "units/NameTables.h"

#include <cstring>

namespace {

km::CFont* FindFont(const char* name)
{
    if (!name)
        return GfxDrawUtils().systemFont;
    const GameExitHooks& hooks = GetGameExitHooks();
    return hooks.findFont ? hooks.findFont(name) : nullptr;
}

void EngineText(const char* fontName, int32_t x, int32_t y, const char* text, int32_t effect,
                intptr_t parameter)
{
    CGfxEngine* engine = CGfxEngine::primary();
    km::CFont* font = FindFont(fontName);
    if (!engine || !font || !text)
        return;
    engine->setFont(font);
    engine->setDrawMode(4);
    engine->setColor(0xFFFFFFFF);
    if (effect)
        engine->setDrawEffect(effect, parameter);
    // The engine draws one line per call: a text of several lines steps down by the font's lines.
    const int32_t lineHeight = font->sMaxHeight + font->sLineSpacing;
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string piece = end ? std::string(line, end) : std::string(line);
        if (!piece.empty())
            engine->drawText(piece.c_str(), x, y);
        if (!end)
            break;
        line = end + 1;
        y += lineHeight;
    }
    if (effect)
        engine->setDrawEffect(0, 0);
}

void EngineTextWindow(const DeveloperTextWindow& spec, const std::string& text)
{
    km::CFont* font = FindFont(spec.font);
    if (!font || !CGfxEngine::primary())
        return;
    km::_txtConsoleWnd window(font, true);
    if (spec.lines > 0)
        window.area.lines.setCount(spec.lines);
    window.setX(spec.x);
    window.setY(spec.y);
    window.setWidth(spec.width);
    window.setHeight(spec.height);
    window.appendText(text.c_str());
    if (window.getPainter())
        window.getPainter()->paint();
}

int32_t CountPartyObjects()
{
    int32_t n = 0;
    if (!km::gPartyObjects)
        return 0;
    for (const km::CObjectList::Node* node = km::gPartyObjects->first(); node; node = node->pNext)
        if (const auto* obj = static_cast<const km::_OBJECT*>(node->pObj); obj && !obj->bDead)
            ++n;
    return n;
}

std::vector<DeveloperTrigger> Triggers()
{
    std::vector<DeveloperTrigger> out;
    // The trigger list keeps no owner party: every trigger shows 0.
    for (const km::CTriggerEntry& entry : km::gTriggers.entries)
        out.push_back({entry.id, 0, entry.fired != 0});
    return out;
}

std::vector<DeveloperRouteRequest> RouteRequests()
{
    std::vector<DeveloperRouteRequest> out;
    for (const km::CRouteRequest& request : km::GetRouteServer().queue()) {
        DeveloperRouteRequest line;
        line.kind = request.opcode;
        line.time = request.time;
        line.objectNr = request.object.sObjNr;
        if (const km::_OBJECT* obj = request.object.getObject()) {
            line.live = true;
            line.goid = obj->goid;
        }
        out.push_back(line);
    }
    return out;
}

bool MinTileAt(int32_t layer, int32_t column, int32_t row, DeveloperMinTile* out)
{
    const km::CMapLayers& map = km::gMapLayers;
    uint8_t shade = 0;
    const uint16_t number = map.getMinTileAt(layer, column, row, &shade);
    if (number == km::kNoMinTile)
        return false;
    out->number = number;
    out->flagValue = shade;
    km::_MINTILE* record = km::GetTilePtr(number, map.minTileSlots ? map.minTileSlots : km::gMinTiles);
    out->recordFlags = record ? record->uFlags : 0;
    out->tile = record;
    return true;
}

} // namespace

void ConnectDeveloperViewText()
{
    DeveloperViewText& text = GetDeveloperViewText();
    text.debugText = gfx_drawDebugText;
    text.text = EngineText;
    text.textBox = [](int32_t x, int32_t y, const char* box) { gfx_drawDebugTextBox(x, y, box, 0); };
    text.textWindow = EngineTextWindow;
}

void ConnectDeveloperViewSources()
{
    DeveloperViewSources& s = GetDeveloperViewSources();
    s.framesPerSecond = [] { return static_cast<int32_t>(km::MeasuredFrameRate); };
    s.frameTicks = [] { return g_lFrameTicks; };
    s.heldTextBytes = km::StrDupMemByteCount;
    s.liveObjects = [] { return km::gObjectList ? km::gObjectList->lObjectCnt : 0; };
    s.partyObjects = CountPartyObjects;
    s.inNetworkGame = [] { return GetShellNet().isClient() || GetShellNet().isHost(); };
    s.traffic = [] { return DeveloperTraffic{net_bytesSent(), net_packagesSent()}; };
    s.levelStartMs = [] { return g_lLevelStartTime; };
    s.nowMs = [] { return static_cast<uint32_t>(km::GetTimeMs()); };
    s.currentTick = [] { return g_lGameTick; };
    s.triggers = Triggers;
    s.routeRequests = RouteRequests;
    s.routeKindName = [](int32_t kind) { return km::RouteCmdNames().getName(kind); };
    s.networkLinks = [](int32_t x, int32_t y) { km::gResNetworks.drawLinks(x, y); };
    s.opsIdGrid = km::DrawOpsIdGrid;
    s.layerCount = [] { return static_cast<int32_t>(km::gMapLayers.layers.size()); };
    s.minTileAt = MinTileAt;
    s.topMinTile = [](int32_t column, int32_t row, int16_t out[3]) {
        km::gMapLayers.getTopMinTile(column, row, out);
    };
    s.localFog = []() -> CFogOfWarMap* {
        const int16_t party = km::ObjLocalParty();
        return party >= 0 && party < kPartyCount ? g_Parties[party].pFogOfWar : nullptr;
    };
}
