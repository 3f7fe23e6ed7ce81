// Building complexes and research: the build commands of a model or its tile set's default, the
// host's message and the client's copy, the upgrade replacement with its payment, research with
// its refusals, and the host's answers to clients' requests.
#include "support/NetMsgCallbacks.h"
#include "units/BuildingComplex.h"

#include "control/PartyRelations.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/TileGroups.h"
#include "objects/tick/BuildingModel.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ResNetwork.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "support/BuildingTileSets.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"
#include "units/ComplexModels.h"
#include "units/DamageSmoke.h"
#include "units/OrderMenu.h"
#include "control/Selection.h"
#include "kmgen_lib/SharedHelpers.h"
#include "objects/ops/ObjectOps.h"
#include "units/BuildingRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

using namespace km;

namespace {

using Msg = testsupport::RawBytes;

using unittest::ROW_BARRACK; // cost 100 / 200 / 300 / 400
using unittest::ROW_LAB;     // cost 10 each
constexpr int16_t ROW_UPGRADE = 17; // GROUP_HU_UPGRADE: an upgrade costing 50 each
constexpr int16_t ROW_UPGRADE2 = 20;
constexpr int16_t ROW_SLOT = 30; // class 5: a slot that an offered building replaces

class BuildingComplexes : public objtest::ObjectWorld
{
protected:
    BuildingComplexes()
    {
        using V = ItemDbValue;
        extraCells[ROW_BARRACK] = {
            {98, V::Int(4)}, {80, V::Int(300)}, {81, V::Int(200)}, {82, V::Int(400)}, {83, V::Int(100)}};
        extraCells[ROW_LAB] = {
            {98, V::Int(4)}, {80, V::Int(10)}, {81, V::Int(10)}, {82, V::Int(10)}, {83, V::Int(10)}};
        extraCells[ROW_UPGRADE] = {{80, V::Int(50)}, {81, V::Int(50)}, {82, V::Int(50)}, {83, V::Int(50)}};
        extraCells[ROW_UPGRADE2] = {{80, V::Int(5)}};
    }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetComplexModels();
        ResetBuildingTypeModels();
        InstallComplexModels();
        gResNetworks.clear();
        gMapLayers.clear();
        gMapLayers.create(4096, 4096, 0);
        for (PartyRecord& p : g_Parties)
            p.upgradeStates.assign(64, 0);
    }
    void TearDown() override
    {
        GetMapObjectSlots() = {};
        gResNetworks.clear();
        ResetComplexModels();
        ResetBuildingTypeModels();
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }

    // A building of the row in its own network of party 1 holding the amounts.
    _OBJECT* networked(int16_t row, float amount)
    {
        _OBJECT* b = NewMain(1, row, 1000.0f, 1000.0f);
        CResNetwork* n = gResNetworks.newNetwork();
        n->party = 1;
        for (float& a : n->amounts.amounts)
            a = amount;
        b->sResNetworkNr = n->number;
        return b;
    }
    CResNetwork* networkOf(const _OBJECT* b) { return gResNetworks.get(b->sResNetworkNr); }

    testsupport::BuildingTileSets sets;
};

TEST_F(BuildingComplexes, AModelRunsItsOwnBuildCommandsOrItsTileSetsDefault)
{
    sets.model("GROUP_HU_BARRACK", "01", 2, 2);
    ClearComplexBuildObjects();
    EXPECT_FALSE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "02", 1, 1000, 1000, true))
        << "no variant";
    EXPECT_FALSE(BuildComplex(ROW_BARRACK, "Complex_NOTHING", "01", 1, 1000, 1000, true)) << "no model";
    ASSERT_TRUE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 1, 1000, 1000, true));
    const std::vector<_OBJECT*> made = ComplexBuildObjects();
    ASSERT_EQ(made.size(), 2u);
    // The member's control point lands on the snapped point, to the tile.
    const _ipoint snapped = GetComplexSnapPos(ROW_BARRACK, 1000, 1000);
    EXPECT_LT(std::abs(static_cast<int32_t>(made[0]->fX) - snapped.x), 32);
    EXPECT_LT(std::abs(static_cast<int32_t>(made[0]->fY) - snapped.y), 32);
    EXPECT_EQ(made[1]->fX, made[0]->fX + 64.0f);

    // Without "c_initbuild" anywhere in the model the tile set's "c_default" runs.
    sets.clear();
    ResetComplexModels();
    sets.model("GROUP_HU_BARRACK", "01", 2, 1, false);
    ClearComplexBuildObjects();
    EXPECT_FALSE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 1, 1000, 1000, true))
        << "neither the model nor the set has build commands";
    sets.defaultGroup();
    EXPECT_TRUE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 1, 1000, 1000, true));
    EXPECT_FALSE(ComplexBuildObjects().empty());

    // The placement test: a blocked cell under the variant refuses, unless the check is off.
    gMapLayers.clear();
    gMapLayers.create(4096, 4096, 0);
    for (int32_t c = 0; c < 128; ++c)
        for (int32_t r = 0; r < 128; ++r)
            testsupport::BlockTileCell(gMapLayers, c, r);
    sets.clear();
    ResetComplexModels();
    sets.memberCellAttrib = testsupport::kBuildBlockingCell;
    sets.model("GROUP_HU_BARRACK", "01", 2, 1, true);
    EXPECT_FALSE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 1, 1000, 1000, true));
    EXPECT_TRUE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 1, 1000, 1000, false));
}

TEST_F(BuildingComplexes, TheHostSendsTheUnsnappedPointAndAClientReachesTheSameCell)
{
    sets.model("GROUP_HU_BARRACK", "01", 3, 1, true, 40, 8);
    net.beHost();
    ASSERT_TRUE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 3, 1003, 997, true));
    const int32_t hostX = gTileCommandContext.x, hostY = gTileCommandContext.y;
    // The message leads the package: 145 bytes with the name and code zero-padded.
    ASSERT_GE(net.bytes.size(), kBuildComplexMsgBytes);
    std::vector<uint8_t> expected =
        Msg().i16(NETMSG_BUILDCOMPLEX).i16(ROW_BARRACK).text("Complex_GROUP_HU_BARRACK").bytes;
    expected.resize(4 + kBuildComplexNameBytes, 0);
    const std::vector<uint8_t> tail = Msg().text("01").i16(3).i32(1003).i32(997).bytes;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(std::vector<uint8_t>(net.bytes.begin(), net.bytes.begin() + kBuildComplexMsgBytes), expected);

    BuildComplexMsg msg;
    ASSERT_TRUE(ReadBuildComplexMsg(net.bytes.data() + 2, kBuildComplexMsgBytes - 2, msg));
    EXPECT_EQ(msg.x, 1003);
    EXPECT_EQ(msg.y, 997);
    net.beClient();
    net.bytes.clear();
    gTileCommandContext.x = gTileCommandContext.y = 0;
    ASSERT_TRUE(OnBuildComplexMsg(msg));
    EXPECT_EQ(gTileCommandContext.x, hostX);
    EXPECT_EQ(gTileCommandContext.y, hostY);
    EXPECT_TRUE(net.bytes.empty()) << "a client sends nothing";

    // Malformed bodies are refused: short, bad row or party, unterminated name or code.
    std::vector<uint8_t> body(net.bytes.size());
    AppendBuildComplexMsg(msg, body);
    std::vector<uint8_t> good(body.begin() + 2, body.end());
    ASSERT_TRUE(ReadBuildComplexMsg(good.data(), good.size(), msg));
    EXPECT_FALSE(ReadBuildComplexMsg(good.data(), good.size() - 1, msg));
    auto broken = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return !ReadBuildComplexMsg(b.data(), b.size(), msg);
    };
    EXPECT_TRUE(broken(0, {0xFF, 0x7F}));                   // row 32767
    EXPECT_TRUE(broken(2 + 128 + 3, {9, 0}));               // party 9
    EXPECT_TRUE(broken(2, std::vector<uint8_t>(128, 'A'))); // no terminator in the name
    EXPECT_TRUE(broken(2 + 128, {'0', '1', '2'}));          // none in the code
}

TEST_F(BuildingComplexes, AnUpgradeReplacesTheBuildingPaidByAFreeUnitOrItsNetwork)
{
    sets.model("GROUP_HU_BARRACK", "01", 2, 1);
    net.beHost();
    auto upgradeMsg = [](const _OBJECT* b) {
        return Msg()
            .i16(NETMSG_UPGRADEUPGRADESLOT)
            .i16(b->sObjNr)
            .i32(static_cast<int32_t>(b->uid))
            .i16(ROW_BARRACK)
            .bytes;
    };
    auto startsWith = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& head) {
        return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
    };

    // A free unit pays: no network update goes out, message 48 comes first.
    _OBJECT* lab = networked(ROW_LAB, 1000.0f);
    lab->fX = 2000.0f;
    lab->sOffsetY = 8;
    party_addFreeUnit(1, ROW_BARRACK);
    net.bytes.clear();
    ClearComplexBuildObjects();
    const std::vector<uint8_t> first = upgradeMsg(lab);
    ASSERT_TRUE(ReplaceBuildingComplex(ROW_BARRACK, lab));
    EXPECT_EQ(party_countFreeUnits(1, ROW_BARRACK), 0);
    EXPECT_TRUE(startsWith(net.bytes, first));
    EXPECT_TRUE(lab->bDead || lab->bDeleteMark) << "the old building is killed";

    // The new complex stands 32 below the old point, without a placement test: where a direct
    // build there puts its members.
    std::vector<std::pair<float, float>> replaced;
    for (const _OBJECT* obj : ComplexBuildObjects())
        replaced.emplace_back(obj->fX, obj->fY);
    ASSERT_FALSE(replaced.empty());
    ClearComplexBuildObjects();
    ASSERT_TRUE(BuildComplex(ROW_BARRACK, "Complex_GROUP_HU_BARRACK", "01", 1, 2000, 1000 + 8 + 32, false));
    std::vector<std::pair<float, float>> direct;
    for (const _OBJECT* obj : ComplexBuildObjects())
        direct.emplace_back(obj->fX, obj->fY);
    EXPECT_EQ(replaced, direct);

    // Without a free unit the network must hold the cost: too little and nothing changes.
    _OBJECT* poor = networked(ROW_LAB, 250.0f);
    net.bytes.clear();
    EXPECT_FALSE(ReplaceBuildingComplex(ROW_BARRACK, poor));
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_FALSE(poor->bDead || poor->bDeleteMark);
    EXPECT_EQ(networkOf(poor)->amounts.amounts[0], 250.0f);
    // Enough: the network's update (100 / 200 / 300 / 400 taken) goes out before 48.
    _OBJECT* rich = networked(ROW_LAB, 500.0f);
    net.bytes.clear();
    const std::vector<uint8_t> paid = Msg()
                                          .i16(NETMSG_NW_UPDATE)
                                          .i16(rich->sResNetworkNr)
                                          .f32(400.0f)
                                          .f32(300.0f)
                                          .f32(200.0f)
                                          .f32(100.0f)
                                          .raw(upgradeMsg(rich))
                                          .bytes;
    ASSERT_TRUE(ReplaceBuildingComplex(ROW_BARRACK, rich));
    EXPECT_TRUE(startsWith(net.bytes, paid));
    // Outside any network: refused.
    _OBJECT* loose = NewMain(1, ROW_LAB, 500.0f, 500.0f);
    EXPECT_FALSE(ReplaceBuildingComplex(ROW_BARRACK, loose));
}

// The selection list as the order menu reads it, for the lifetime of the object.
class MenuSelection : public SelectionServices
{
public:
    MenuSelection()
    {
        SetSelectionServices(this);
        ResetSelection();
    }
    ~MenuSelection() override
    {
        ClearOrderMenu();
        ResetSelection();
        SetSelectionServices(nullptr);
        GetObjectOpsHooks().upgradeBuildingComplex = nullptr;
    }
    CTrackedObject* getSelected(int32_t position) override { return GetSelectionList()->getAt(position); }
    const CItemDb* getItemDb() override { return &g_ItemDb; }
};

// A slot's menu offers the building that may replace it: the button's click upgrades the slot,
// which is killed while the building's complex stands in its place, paid by the slot's network.
TEST_F(BuildingComplexes, ASlotsBuildingButtonUpgradesTheSlot)
{
    using V = ItemDbValue;
    sets.model("GROUP_HU_BARRACK", "01", 2, 1);
    extraCells[ROW_SLOT] = {{98, V::Int(5)},
                            {COL_ORDER_ITEMS, Ints({ROW_BARRACK, 0, ORDER_ITEM_PLACE_BUILDING, 0})}};
    extraCells[ROW_ORDER_MENU_ITEM][COL_MENU_CLASS] = V::Int(6);
    rewriteTypes();
    for (PartyRecord& p : g_Parties) {
        p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
        p.upgradeStates.assign(static_cast<size_t>(g_ItemDb.getRowCount()), 0);
    }
    net.local = 1;
    MenuSelection selection;
    GetObjectOpsHooks().upgradeBuildingComplex = [](_OBJECT* obj, int16_t row) {
        return ReplaceBuildingComplex(row, obj);
    };
    _OBJECT* slot = networked(ROW_SLOT, 1000.0f);
    slot->sState = 2;
    GetSelectionList()->insert(slot);
    BuildOrderMenu(slot);
    _OBJECT* button = nullptr;
    for (CObjectList::Node* n = gInterfaceList->first(); n; n = n->pNext)
        if (IsOrderMenuButton(static_cast<_OBJECT*>(n->pObj)))
            button = static_cast<_OBJECT*>(n->pObj);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->sCnt[kMenuValue], ROW_BARRACK);
    ClearComplexBuildObjects();
    button->pfnClick(button);
    EXPECT_TRUE(slot->bDead || slot->bDeleteMark) << "the slot is replaced";
    EXPECT_FALSE(ComplexBuildObjects().empty());
    float left = 0.0f;
    for (float a : networkOf(slot)->amounts.amounts)
        left += a;
    EXPECT_EQ(left, 4000.0f - (100.0f + 200.0f + 300.0f + 400.0f)) << "the barrack's price";
}

TEST_F(BuildingComplexes, ResearchStartsOnceAndAScriptMayOverdrawTheNetwork)
{
    _OBJECT* lab = networked(ROW_LAB, 60.0f);
    lab->timers[0].init(500, true);
    // The checked order pays; the lab researches, its timer stopped in place.
    ASSERT_TRUE(ResearchUpgrade(ROW_UPGRADE, lab, true));
    EXPECT_EQ(lab->sActionMode, kResearchActionMode);
    EXPECT_EQ(lab->sBuildExtra, ROW_UPGRADE);
    EXPECT_EQ(lab->fProgress, 0.0f);
    EXPECT_EQ(lab->timers[0].period, 0);
    EXPECT_EQ(lab->timers[0].position, -1);
    EXPECT_EQ(g_Parties[1].upgradeStates[ROW_UPGRADE], 1);
    EXPECT_EQ(networkOf(lab)->amounts.amounts[0], 10.0f);
    // In research already: refused by the state; another upgrade: by the lab's action mode.
    EXPECT_FALSE(ResearchUpgrade(ROW_UPGRADE, lab, false));
    EXPECT_FALSE(ResearchUpgrade(ROW_UPGRADE2, lab, false));
    EXPECT_EQ(g_Parties[1].upgradeStates[ROW_UPGRADE2], 0);

    // A second lab with too little: the checked order is refused, the script's goes negative.
    _OBJECT* other = networked(ROW_LAB, 20.0f);
    g_Parties[1].upgradeStates[ROW_UPGRADE] = 0;
    EXPECT_FALSE(ResearchUpgrade(ROW_UPGRADE, other, true));
    EXPECT_EQ(networkOf(other)->amounts.amounts[0], 20.0f);
    EXPECT_TRUE(ResearchUpgrade(ROW_UPGRADE, other, false));
    EXPECT_EQ(networkOf(other)->amounts.amounts[0], -30.0f);
}

TEST_F(BuildingComplexes, TheHostAnswersARefusedRequestWithThePartysState)
{
    net.beHost();
    ShellNetServices& shell = GetShellNet();
    shell.isHost = [this] { return net.host; };
    testsupport::NetMsgCallbacks queued, immediate;
    queued.onI16 = [this](int16_t v) { net.writeShort(v); };
    testsupport::RouteShellNet(shell, queued, immediate);
    _OBJECT* lab = networked(ROW_LAB, 20.0f);
    net.bytes.clear();
    EXPECT_FALSE(OnBuyUpgradeRequest(lab->sObjNr, lab->uid, ROW_UPGRADE, 1)) << "too little";
    // The client predicted state 1; the host's answer holds the party's state, 0.
    EXPECT_EQ(net.bytes, Msg().i16(NETMSG_SETUPGRADESTATE).i16(1).i16(ROW_UPGRADE).i16(0).bytes);
    EXPECT_EQ(g_Parties[1].upgradeStates[ROW_UPGRADE], 0);
    EXPECT_FALSE(OnBuyUpgradeRequest(lab->sObjNr, lab->uid + 1, ROW_UPGRADE, 1)) << "stale uid";
    EXPECT_FALSE(OnBuyUpgradeRequest(lab->sObjNr, lab->uid, ROW_UPGRADE, 2)) << "another party's lab";
    for (float& a : networkOf(lab)->amounts.amounts)
        a = 100.0f;
    EXPECT_TRUE(OnBuyUpgradeRequest(lab->sObjNr, lab->uid, ROW_UPGRADE, 1));
    EXPECT_EQ(g_Parties[1].upgradeStates[ROW_UPGRADE], 1);

    // A client predicts and is undone by the host's message, which it applies as any other.
    net.beClient();
    _OBJECT* mine = networked(ROW_LAB, 0.0f);
    EXPECT_TRUE(ResearchUpgrade(ROW_UPGRADE2, mine, true)) << "a client only predicts";
    EXPECT_EQ(g_Parties[1].upgradeStates[ROW_UPGRADE2], 1);
    EXPECT_NE(mine->sActionMode, kResearchActionMode);
    // Requests naming unknown objects or rows are refused.
    net.beHost();
    EXPECT_FALSE(OnUpgradeSlotMsg(-1, 0, ROW_BARRACK, 1));
    EXPECT_FALSE(OnUpgradeSlotMsg(lab->sObjNr, lab->uid, 30000, 1));
    ResetShellServices();
}

} // namespace
