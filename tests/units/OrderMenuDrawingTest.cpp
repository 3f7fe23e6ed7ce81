// Drawing the order menu's buttons into the engine's recorded pipe: where they stand, the queued
// and free counts of a unit button, a type without an icon set, and the squad buttons' rule of
// request 12.
#include "units/OrderMenu.h"
#include "units/OrderMenuSupport.h"

#include "control/PartyRelations.h"
#include "control/Selection.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "units/DamageSmoke.h"

#include "support/ObjectWorld.h"
#include "support/PipeOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;
using objtest::ROW_BUILDING;
using objtest::ROW_COMPLEX;
using objtest::ROW_PLAIN3;
using objtest::ROW_UNIT;
using V = km::ItemDbValue;

namespace {

using unittest::kRequestHandler;
using namespace testsupport::pipeop;
// The answer to request 12, kept in a global because a request routine is a plain function pointer
// and cannot capture test state. SetUp does not reset it, so a test that depends on the count sets
// it before drawing.
int32_t g_releaseCount = 0;

// Code 12 gets the current g_releaseCount as a number; every other code gets none, so the complex
// answers nothing else about itself.
RequestResult AnswerReleaseCount(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == 12 ? RequestResult::number(g_releaseCount) : RequestResult::none();
}

using unittest::SelectionList;

using unittest::Items;

// Builds the menu of a selected factory of party 1 on a null driver engine. A test picks a button
// by its position, draws it alone through draw(), and then checks both the button's fields and the
// commands left in the engine's pipe.
class OrderMenuDrawing : public objtest::ObjectWorld
{
protected:
    OrderMenuDrawing()
        : driver(platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); }))
    {
    }
    void SetUp() override
    {
        // The cells have to be in extraCells before ObjectWorld::SetUp() runs. A test that changes
        // them afterwards calls rewriteTypes() and builds the menu again.
        extraCells[ROW_ORDER_MENU_ITEM][COL_MENU_CLASS] = V::Int(6);
        // The second number of an icon cell is the icon set: 1 for the unit and the building, 11
        // for ROW_PLAIN3, which therefore has no picture. The first number is the picture within
        // the set, which is why the set below gets images 0 and 1.
        extraCells[ROW_UNIT][COL_TYPE_ICON] = Ints({0, 1});
        extraCells[ROW_BUILDING][COL_TYPE_ICON] = Ints({1, 1});
        extraCells[ROW_PLAIN3][COL_TYPE_ICON] = Ints({0, 11});
        extraCells[ROW_COMPLEX][362] = V::Int(kRequestHandler);
        extraCells[ROW_COMPLEX][346] = Ints({0, 2});
        // Three items give three positions: the unit at 0, the building at 1 and the type without
        // an icon at 2. The tests find their buttons by these numbers.
        extraCells[ROW_COMPLEX][COL_ORDER_ITEMS] =
            Ints(Items({{ROW_UNIT, 2}, {ROW_BUILDING, 3}, {ROW_PLAIN3, 2}}));
        ObjectWorld::SetUp();
        net.local = 1;
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kRequestHandler ? &AnswerReleaseCount : nullptr;
        };
        // A type the party may not build gets no button, so everything is enabled before
        // BuildOrderMenu runs. The size comes from the item database, which needs
        // ObjectWorld::SetUp() to have filled it.
        for (PartyRecord& p : g_Parties)
            p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
        gfxtest::ResetEngineStatics();
        // The width of 1024 returns in the test of the centred target, so the two have to change
        // together.
        ASSERT_EQ(engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        SetObjectDrawEngine(&engine);
        auto* icons = new CGfxSet();
        for (int i = 0; i < 2; ++i)
            icons->set(i, gfxtest::solidImage(16, 16).release());
        gResGfx.add("GUI_HU_Icons", icons, 0);
        // The lookup goes through gResGfx, where the icon set was just added. An unknown name, or
        // an entry that is not a CGfxSet, gives null.
        GetGameResourceHooks().findGfx = [](const char* name) -> CGfxSet* {
            const auto* e = gResGfx.find(name);
            return e ? dynamic_cast<CGfxSet*>(e->resource) : nullptr;
        };
        ForgetOrderMenuGraphics();
        SetSelectionServices(&selection);
        ResetSelection();
        MouseState = MouseStateRecord{};
        factory = NewMain(1, ROW_COMPLEX, 500.0f, 500.0f);
        GetSelectionList()->insert(factory);
        BuildOrderMenu(factory);
    }
    void TearDown() override
    {
        // The menu goes first, while its objects and graphics still exist. The engine is detached
        // from object drawing before it is freed, and the world under all of it is taken down
        // last.
        ClearOrderMenu();
        ResetSelection();
        SetSelectionServices(nullptr);
        ForgetOrderMenuGraphics();
        GetGameResourceHooks().findGfx = nullptr;
        SetObjectDrawEngine(nullptr);
        engine.resetPipe();
        engine.free();
        gResGfx.clear();
        ObjectWorld::TearDown();
    }
    // The button at the position, drawn into a fresh pipe; the pipe's commands of the kind.
    _OBJECT* button(int16_t position)
    {
        // Walks the whole interface list, since buttons share it with other objects. A position
        // without a button gives null, so the tests assert the result before they use it.
        for (CObjectList::Node* n = gInterfaceList->first(); n; n = n->pNext) {
            auto* b = static_cast<_OBJECT*>(n->pObj);
            if (IsOrderMenuButton(b) && b->sCnt[kMenuPosition] == position)
                return b;
        }
        return nullptr;
    }
    void draw(_OBJECT* b)
    {
        // Resetting the pipe first means that recorded() and texts() see this one button's
        // commands and none from an earlier draw.
        engine.resetPipe();
        engine.beginPipe();
        DrawOrderMenuItem(b);
        engine.endPipe();
    }
    std::vector<const GfxCommand*> recorded(int16_t opcode) const
    {
        // The result keeps the order of the pipe and points at the engine's own commands, so it
        // has to be read before the next draw() resets the pipe.
        std::vector<const GfxCommand*> found;
        for (const GfxCommand* c : engine.commands())
            if (c->sOpcode == opcode)
                found.push_back(c);
        return found;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const GfxCommand* c : recorded(kText))
            out.emplace_back(static_cast<const char*>(c->pA));
        return out;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    // Declared before the engine so that the override is in place when the engine is constructed
    // and outlives it, as members are destroyed in reverse order.
    gfxtest::DriverOverride driver;
    CGfxEngine engine;
    SelectionList selection;
    _OBJECT* factory = nullptr;
};

// A unit button stands at the left edge in its column and shows its queue and free units in a box
// with the text right-aligned; a building button only its free units, without the box.
TEST_F(OrderMenuDrawing, UnitButtonShowsQueuedAndFreeCounts)
{
    // Two queued jobs and one free unit give the label 2(+1). The building gets a free unit but no
    // queue, so its label is the bracket alone.
    ASSERT_TRUE(AddUnit2BuildList(0, factory, ROW_UNIT, 0));
    ASSERT_TRUE(AddUnit2BuildList(0, factory, ROW_UNIT, 0));
    party_addFreeUnit(1, ROW_UNIT);
    party_addFreeUnit(1, ROW_BUILDING);
    _OBJECT* unit = button(0);
    ASSERT_TRUE(unit);
    draw(unit);
    EXPECT_EQ(unit->fX, 2.0f);
    EXPECT_EQ(unit->fY, 0.0f);
    EXPECT_EQ(texts(), std::vector<std::string>{"2(+1)"});
    bool box = false;
    // The button stands at (2, 0), so its box starts at (3, 1). A width of 127 counts both end
    // columns: 3 to 129, which is x + 127.
    for (const GfxCommand* c : recorded(kRect))
        box = box || (c->x == 3 && c->y == 1 && c->width == 127 && c->height == 12);
    EXPECT_TRUE(box) << "the count box from (x + 1, y + 1) to (x + 127, y + 12)";
    ASSERT_EQ(recorded(kText).size(), 1u);
    EXPECT_LE(recorded(kText)[0]->x, 2 + 126);
    EXPECT_GE(recorded(kImage).size(), 2u) << "the icon, shaded and tinted";
    bool outline = false;
    // The frame lies one pixel outside the button on each side: x 2 becomes 1, y 0 becomes -1, and
    // the width grows by 2.
    for (const GfxCommand* c : recorded(kFrame))
        outline = outline || (c->x == 1 && c->y == -1 && c->width == unit->sSize + 2);
    EXPECT_TRUE(outline) << "the one-pixel frame around the button";

    _OBJECT* building = button(1);
    ASSERT_TRUE(building);
    draw(building);
    // Position 1 stands one button height plus a gap of three pixels below position 0.
    EXPECT_EQ(building->fY, static_cast<float>(building->sSize2 + 3));
    EXPECT_EQ(texts(), std::vector<std::string>{"(+1)"});
    for (const GfxCommand* c : recorded(kRect))
        EXPECT_NE(c->width, 127) << "no count box for a building";
}

// A missing icon does not remove the button: it keeps position 2 and can be drawn. The unit's icon
// is looked up as well, to show that the null comes from the set number and not from a failed
// lookup.
TEST_F(OrderMenuDrawing, ATypeWhoseIconSetIsElevenHasNoIconAndDrawsNoImage)
{
    EXPECT_EQ(GetTypeIcon(ROW_PLAIN3, 0, -1), nullptr);
    EXPECT_NE(GetTypeIcon(ROW_UNIT, 0, -1), nullptr);
    EXPECT_EQ(GetTypeIcon(ROW_UNIT, 1, -1), nullptr) << "only kind 0 has icons";
    _OBJECT* none = button(2);
    ASSERT_TRUE(none);
    draw(none);
    EXPECT_TRUE(recorded(kImage).empty());
    EXPECT_TRUE(texts().empty());
}

// The squad buttons by position: usable while the position is below the full squads of n held
// units of u (column 346 [1], here 2) a squad, and at it while a part squad is left.
TEST_F(OrderMenuDrawing, SquadButtonsFollowTheReleaseCount)
{
    // Four equal squad items give positions 0 to 3, so that only the position can make a
    // difference between the buttons.
    extraCells[ROW_COMPLEX][COL_ORDER_ITEMS] = Ints(Items({{0, 5}, {0, 5}, {0, 5}, {0, 5}}));
    rewriteTypes();
    for (PartyRecord& p : g_Parties)
        p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
    BuildOrderMenu(factory);
    struct Case
    {
        int32_t held;
        std::vector<int32_t> usable;
    };
    // With 5 held and 2 a squad there are two full squads and one unit over, so positions 0 to 2
    // are usable. With 4 nothing is over and position 2 drops out; with 1 only the part squad at
    // position 0 is left.
    const Case cases[] = {{5, {1, 1, 1, 0}}, {4, {1, 1, 0, 0}}, {0, {0, 0, 0, 0}}, {1, {1, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        g_releaseCount = c.held;
        for (int16_t i = 0; i < 4; ++i) {
            _OBJECT* b = button(i);
            ASSERT_TRUE(b);
            // The menu is built once before the loop, so it is the drawing that asks for the count
            // again and sets both bSelectable and the effect bit.
            draw(b);
            EXPECT_EQ(b->bSelectable, c.usable[static_cast<size_t>(i)]) << i;
            EXPECT_EQ((b->lEffectBits & MENU_EFFECT_NOT_NOW) != 0, c.usable[static_cast<size_t>(i)] == 0)
                << i;
        }
    }
}

// The preferred target of an armed squad sits centred at the top; an upgrade in research shows
// its progress bar over the lab's progress, a researched one its dark box.
TEST_F(OrderMenuDrawing, PreferredTargetIsCentredAndUpgradesShowTheirState)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT, 600.0f, 600.0f);
    CCmdGroup* group = GetOrCreateCmdGroup(unit, &unit->cmdGroupMembership);
    CCmdGroup::setPrefTargetRow(group, ROW_BUILDING);
    ResetSelection();
    GetSelectionList()->insert(unit);
    BuildOrderMenu(unit);
    _OBJECT* target = button(0);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->sCnt[kMenuCode], MENU_CODE_PREF_TARGET);
    EXPECT_EQ(target->sCnt[kMenuValue], ROW_BUILDING);
    draw(target);
    // The division is in whole pixels: a button 64 wide would stand at 512 - 32 = 480.
    EXPECT_EQ(target->fX, static_cast<float>(1024 / 2 - target->sSize / 2));
    EXPECT_EQ(target->fY, 0.0f);
    EXPECT_TRUE(recorded(kFrame).empty()) << "no frame around the centred button";

    // Kind 4 makes an item an upgrade, so here the unit and building rows serve as two upgrades at
    // positions 0 and 1.
    extraCells[ROW_COMPLEX][COL_ORDER_ITEMS] = Ints(Items({{ROW_UNIT, 4}, {ROW_BUILDING, 4}}));
    rewriteTypes();
    for (PartyRecord& p : g_Parties) {
        p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
        p.upgradeStates.assign(static_cast<size_t>(g_ItemDb.getRowCount()), 0);
    }
    // State 1 is an upgrade in research and state 2 a researched one; the lab below names the
    // first in sBuildExtra and is half done with it.
    g_Parties[1].upgradeStates[ROW_UNIT] = 1;
    g_Parties[1].upgradeStates[ROW_BUILDING] = 2;
    factory->sBuildExtra = ROW_UNIT;
    factory->fProgress = 0.5f;
    ResetSelection();
    GetSelectionList()->insert(factory);
    BuildOrderMenu(factory);
    // Does what draw() does, but with the upgrade button's own routine, and turns rectangles and
    // then frames into text that is easy to search and print. The local boxes hides the fixture's
    // member of that name.
    const auto upgrade = [&](int16_t position) {
        _OBJECT* b = button(position);
        engine.resetPipe();
        engine.beginPipe();
        DrawUpgradeMenuItem(b);
        engine.endPipe();
        std::vector<std::string> boxes;
        for (const GfxCommand* c : recorded(kRect))
            boxes.push_back(std::to_string(c->x) + "," + std::to_string(c->y) + " " +
                            std::to_string(c->width) + "x" + std::to_string(c->height));
        for (const GfxCommand* c : recorded(kFrame))
            boxes.push_back("frame " + std::to_string(c->x) + "," + std::to_string(c->y) + " " +
                            std::to_string(c->width) + "x" + std::to_string(c->height));
        return boxes;
    };
    // In research: the shadow, the box over the top and half of the bar (60 pixels less the
    // empty label's width) after the frame.
    const std::vector<std::string> researching = upgrade(0);
    EXPECT_NE(std::find(researching.begin(), researching.end(), "3,1 63x12"), researching.end())
        << ::testing::PrintToString(researching);
    // Half of 60 pixels is 30, so the bar runs from x 4 to x 34, and counting both ends makes it
    // 31 wide.
    EXPECT_NE(std::find(researching.begin(), researching.end(), "4,5 31x6"), researching.end())
        << ::testing::PrintToString(researching);
    // Researched: the dark box over the whole button.
    const std::vector<std::string> researched = upgrade(1);
    const int32_t y = 1 * (button(1)->sSize2 + 3);
    EXPECT_NE(std::find(researched.begin(), researched.end(), "3," + std::to_string(y + 1) + " 62x62"),
              researched.end())
        << ::testing::PrintToString(researched);
}

} // namespace
