// Building complexes and research: BuildComplex, the upgrade replacement, research and requests.
#include "units/BuildingComplex.h"

#include "control/PartyRelations.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/_string.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "map/TileGroups.h"
#include "objects/tick/BuildingModel.h"
#include "objects/store/CmdHooks.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "units/ComplexModels.h"
#include "units/NameTables.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace km {

namespace {

bool ValidRow(int32_t row)
{
    return row >= 0 && row < g_ItemDb.getRowCount();
}

// The name between the first bytes and the terminator, which must lie within the field.
bool ReadTerminated(const uint8_t* at, size_t width, char* out)
{
    // The search stops at the field's width, so a text without a terminator is refused before a
    // byte is copied. The copy includes the terminator, so out must have room for width bytes.
    const void* end = std::memchr(at, 0, width);
    if (!end)
        return false;
    std::memcpy(out, at, static_cast<size_t>(static_cast<const uint8_t*>(end) - at) + 1);
    return true;
}

// The record as the message carries it: the texts zero-padded in their fields.
NetMsg<NETMSG_BUILDCOMPLEX> TypedBuildComplex(const BuildComplexMsg& msg)
{
    NetMsg<NETMSG_BUILDCOMPLEX> m{.row = msg.row, .party = msg.party, .x = msg.x, .y = msg.y};
    // At most 127 bytes of the name and 2 of the code are copied, which leaves the last byte of
    // each field for the terminator that ReadTerminated looks for.
    std::memcpy(m.name.data(), msg.name, strnlen(msg.name, kBuildComplexNameBytes - 1));
    std::memcpy(m.code.data(), msg.code, strnlen(msg.code, kBuildComplexCodeBytes - 1));
    return m;
}

void QueueBuildComplex(const BuildComplexMsg& msg)
{
    net_post(TypedBuildComplex(msg));
}

// The type's upgrade state in the party's list; -1 outside it.
int16_t UpgradeState(int16_t party, int16_t upgrade)
{
    // The number may come from a client's request, so it is checked before it indexes the list.
    // The -1 suits both callers: ResearchUpgrade goes on at 0 alone, and OnBuyUpgradeRequest sends
    // nothing back below 0.
    if (!IsValidParty(party) || upgrade < 0 || static_cast<size_t>(upgrade) >= g_Parties[party].upgradeStates.size())
        return -1;
    return g_Parties[party].upgradeStates[static_cast<size_t>(upgrade)];
}

// The record of a client's request: a live main object of the sender's party with that uid.
_OBJECT* RequestedObject(int16_t objNr, uint32_t uid, int16_t senderParty)
{
    _OBJECT* obj = MainObject(objNr);
    // The uid must match as well as the number, so a request meant for an object that has since
    // given up its number does not hit the one now holding it.
    if (!obj || obj->uid != uid || obj->bDead || obj->bDeleteMark || obj->sParty != senderParty)
        return nullptr;
    return obj;
}

} // namespace

bool ReadBuildComplexMsg(const uint8_t* body, size_t size, BuildComplexMsg& out)
{
    // The body starts after the two id bytes, so 143 of the 145 are needed. The size is tested
    // before read, which is given no length of its own.
    constexpr size_t kBody = kBuildComplexMsgBytes - 2;
    if (!body || size < kBody) {
        log_printf("[E] build complex message: %zu bytes, %zu expected\n", size, kBody);
        return false;
    }
    return ReadBuildComplexMsg(NetMsg<NETMSG_BUILDCOMPLEX>::read(body), out);
}

bool ReadBuildComplexMsg(const NetMsg<NETMSG_BUILDCOMPLEX>& m, BuildComplexMsg& out)
{
    // The fields are gathered in a local record and handed over at the end, so a refused message
    // leaves out unchanged.
    BuildComplexMsg msg;
    msg.row = m.row;
    msg.party = m.party;
    if (!ValidRow(msg.row) || !IsValidParty(msg.party)) {
        log_printf("[E] build complex message: type row %d or party %d out of range\n", msg.row, msg.party);
        return false;
    }
    if (!ReadTerminated(m.name.data(), m.name.size(), msg.name) ||
        !ReadTerminated(m.code.data(), m.code.size(), msg.code)) {
        log_printf("[E] build complex message: unterminated name or code\n");
        return false;
    }
    msg.x = m.x;
    msg.y = m.y;
    out = msg;
    return true;
}

void AppendBuildComplexMsg(const BuildComplexMsg& msg, std::vector<uint8_t>& out)
{
    NetMsgByteSink sink;
    TypedBuildComplex(msg).write(sink);
    out.insert(out.end(), sink.out.begin(), sink.out.end());
}

bool BuildComplex(int16_t row, const char* name, const char* code, int16_t party, int32_t x, int32_t y,
                  bool checkPlacement)
{
    if (!name || !code)
        return false;
    int16_t slot = -1;
    CTileGroup* model = FindTileGroupByName(name, &slot);
    if (!model || slot < 0)
        return false;
    // The code names the variant's subgroup: "01" looks for "CTYPE_01".
    const std::string variantName = std::string("CTYPE_") + code;
    CTileGroup* variant = model->findSubGroup(variantName.c_str(), false);
    if (!variant)
        return false;
    gMapLayers.setTileSetSlot(slot);
    const _ipoint snapped = GetComplexSnapPos(row, x, y);
    int32_t ox = 0, oy = 0;
    GetComplexControlOffset(variant, nullptr, 2, row, ox, oy);
    // Pixels become cells of 32, with the fraction cut off: a sum of 100 gives cell 3.
    const int32_t cx = (snapped.x + ox) / 32;
    const int32_t cy = (snapped.y + oy) / 32;
    // OnBuildComplexMsg asks for the placement test too, but a client skips it, so it cannot
    // refuse for a blocked cell what the host has already built.
    if (!ObjIsClient() && checkPlacement && !gMapLayers.canPlaceTileGroup(variant, cx, cy, false))
        return false;
    TileGroupBox box;
    variant->getBoundingBox(box, true, true);
    // A box with its edges the wrong way round is empty and shifts nothing. Otherwise the origin
    // moves back by the box's left and top edge: cell 10 with x1 = 64 gives 320 - 64 = 256.
    const bool empty = box.x1 > box.x2 || box.y1 > box.y2;
    const int32_t originX = cx * 32 - (empty ? 0 : box.x1);
    const int32_t originY = cy * 32 - (empty ? 0 : box.y1);

    // A variant with its own build commands runs them and controls stays null. Without them the
    // "c_default" group of the same slot lends its commands, and the variant's controls go along
    // to runCommands.
    CTileGroup* commands = variant->findSubGroup("c_initbuild", true);
    CTileGroup* controls = nullptr;
    if (!commands) {
        controls = variant->findSubGroup("c_controls", true);
        CTileGroup* fallback = gTileGroupLists[slot].find("c_default");
        commands = fallback ? fallback->findSubGroup("c_initbuild", true) : nullptr;
        if (!commands)
            return false;
    }
    // The message is queued after the last test that can refuse, so clients do not hear of a
    // failed placement. It carries x and y as they were passed in, because each client does the
    // snapping itself.
    if (ObjIsHost()) {
        BuildComplexMsg msg;
        msg.row = row;
        std::snprintf(msg.name, sizeof msg.name, "%s", name);
        std::snprintf(msg.code, sizeof msg.code, "%s", code);
        msg.party = party;
        msg.x = x;
        msg.y = y;
        QueueBuildComplex(msg);
    }
    // The objects of this placement replace those of the one before.
    ClearComplexBuildObjects();
    // These settings live outside the call, so all three must be made before runCommands;
    // otherwise the commands would run with those of an earlier placement.
    SetTileCommandObject(nullptr, 0);
    SetTileCommandOffset(originX, originY);
    SetTileCommandParty(party);
    commands->runCommands(slot, 0, 1, controls);
    return true;
}

_OBJECT* do_complex_createForBuild(int32_t x, int32_t y, int16_t party, const char* name, const char* code,
                                   int16_t row)
{
    // BuildComplex clears the list too, but just before it runs the commands. Clearing here keeps
    // a refusal from leaving an earlier placement's objects in the list.
    ClearComplexBuildObjects();
    if (!BuildComplex(row, name, code, party, x, y, true))
        return nullptr;
    // The commands may make several objects; the first one of the wanted type is marked and
    // returned, the others stay unmarked.
    for (_OBJECT* obj : ComplexBuildObjects())
        if (obj->sGroup == row) {
            ObjectGpeAdd(obj, kBuildOrderEffectKind, kBuildOrderEffectMs, 0, 0, true);
            return obj;
        }
    return nullptr;
}

bool ReplaceBuildingComplex(int16_t row, _OBJECT* building)
{
    if (!building || building->sResNetworkNr == -1 || !ValidRow(row))
        return false;
    const bool client = ObjIsClient();
    // Payment is settled before anything else changes, so a refusal leaves the building standing
    // as it was. A client pays nothing here.
    if (!client) {
        if (party_countFreeUnits(building->sParty, row) > 0) {
            party_takeFreeUnit(building->sParty, row);
        } else {
            CResNetwork* network = gResNetworks.get(building->sResNetworkNr);
            const CPrice cost = GetTypeCost(row);
            // Clients reach this through their requests: the network must hold the cost.
            if (!network || !network->amounts.isGE(cost))
                return false;
            network->amounts = network->amounts.difference(cost);
            if (ObjIsHost())
                gResNetworks.sendUpdate(building->sResNetworkNr);
        }
        // The message names the building by number and uid, so it goes out while the building is
        // still alive.
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_UPGRADEUPGRADESLOT>{
                .objNr = building->sObjNr,
                .uid = building->uid,
                .row = row});
        }
    }
    if (BuildingTypeModel* model = GetBuildingTypeModel(building->sGroup); model && model->model)
        do_ctrl_runModelNode(building, model->model, "c_delete", model->tileSet);
    // A client is done after the "c_delete" node; the new complex reaches it through the message
    // that BuildComplex queues on the host.
    if (client)
        return true;
    // Position and party are read before do_obj_kill, because the record should not be relied on
    // afterwards.
    const int32_t px = static_cast<int32_t>(building->fX + static_cast<float>(building->sOffsetX));
    const int32_t py = static_cast<int32_t>(building->fY + static_cast<float>(building->sOffsetY));
    const char* typeName = ObjectTypeNames().getName(row);
    const std::string name = std::string("Complex_") + (typeName ? typeName : "");
    const int16_t party = building->sParty;
    // This is a count, not a flag, so suspensions can nest. Each increment needs its decrement: a
    // return between the two would leave events suspended.
    ++gEventSuspendCount;
    do_obj_kill(building, false);
    --gEventSuspendCount;
    // The placement test is off because the old building is already paid for and gone, so a
    // blocked cell must not stop the new one.
    BuildComplex(row, name.c_str(), kOrderedComplexCode, party, px, py + kReplacementDrop, false);
    return true;
}

bool ResearchUpgrade(int16_t upgrade, _OBJECT* lab, bool check)
{
    // State 0 is the one research can start from. The end of this method sets 1, which refuses a
    // second start, and -1 stands for a bad party or upgrade number.
    if (!lab || UpgradeState(lab->sParty, upgrade) != 0)
        return false;
    if (lab->sActionMode == kResearchActionMode)
        return false;
    // A client skips the payment and the lab's fields and goes straight to the state change below.
    // That is its prediction, which OnBuyUpgradeRequest on the host corrects if it refuses.
    if (!ObjIsClient()) {
        CResNetwork* network = gResNetworks.get(lab->sResNetworkNr);
        const CPrice cost = GetTypeCost(upgrade);
        // The check decides whether a missing network or too small an amount refuses the research.
        // The cost is taken from an existing network either way.
        if (check && (!network || !network->amounts.isGE(cost)))
            return false;
        if (network) {
            network->amounts.sub(cost);
            if (ObjIsHost())
                gResNetworks.sendUpdate(lab->sResNetworkNr);
        }
        do_event_fire(lab, EVENT_RESEARCH_STARTED, false);
        lab->sActionMode = kResearchActionMode;
        lab->fProgress = 0.0f;
        lab->sBuildExtra = upgrade;
        // The lab's research step reads the upgrade from here.
        lab->sTypeParam = upgrade;
        // The timer goes back to its unset state, so nothing from its last use runs on into this
        // research.
        _cyclicCounter& timer = lab->timers[0];
        timer.period = 0;
        timer.position = -1;
        timer.looped = false;
        timer.paused = false;
    }
    party_setUpgradeState(lab->sParty, 1, upgrade);
    return true;
}

bool OnBuildComplexMsg(const BuildComplexMsg& msg)
{
    // The point is the unsnapped one, so the client goes through the same snapping as the host. It
    // does not queue the message again, since that part is for the host.
    return BuildComplex(msg.row, msg.name, msg.code, msg.party, msg.x, msg.y, true);
}

bool OnUpgradeSlotMsg(int16_t objNr, uint32_t uid, int16_t row, int16_t senderParty)
{
    if (!ValidRow(row))
        return false;
    if (ObjIsClient()) {
        // The host's number names the client's own record.
        _OBJECT* obj = MainObject(net_clientObject(objNr));
        return obj && ReplaceBuildingComplex(row, obj);
    }
    // The uid and the sender's party count on the host alone; the client branch above goes by the
    // host's number.
    _OBJECT* obj = RequestedObject(objNr, uid, senderParty);
    return obj && ReplaceBuildingComplex(row, obj);
}

bool OnBuyUpgradeRequest(int16_t labObjNr, uint32_t uid, int16_t upgrade, int16_t senderParty)
{
    _OBJECT* lab = RequestedObject(labObjNr, uid, senderParty);
    if (lab && ResearchUpgrade(upgrade, lab, true))
        return true;
    // The client predicted "in research": tell it the party's real state.
    const int16_t state = UpgradeState(senderParty, upgrade);
    // A negative state means a bad party or upgrade number, so there is no real state to send.
    if (state >= 0)
        party_setUpgradeState(senderParty, state, upgrade);
    return false;
}

void InstallBuildingComplexes()
{
    GetObjectHooks().cmds.do_complex_createForBuild = [](int32_t x, int32_t y, int16_t party, const char* name,
                                                         const char* code, int16_t row) {
        return do_complex_createForBuild(x, y, party, name, code, row);
    };
    GetObjectOpsHooks().upgradeBuildingComplex = [](_OBJECT* obj, int16_t row) {
        return ReplaceBuildingComplex(row, obj);
    };
    // The group operations name the type row the complex is for as its tag.
    GetObjectHooks().groups.BuildComplex = [](int16_t party, const char* name, const char* code, int16_t tag,
                                              int32_t x, int32_t y, bool execute) {
        // The tag becomes the type row, and execute lands in checkPlacement, so here it switches
        // the placement test.
        return BuildComplex(tag, name, code, party, x, y, execute);
    };
}

} // namespace km
