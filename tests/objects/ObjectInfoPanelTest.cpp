// The mark-up of the name box, the object panel and the cost box, byte for byte: a group's member
// count and supply, progress, marks, weapon blocks with and without figures, the damage texts,
// the target icon grids and the cost box's red figures.
#include "objects/combat/ObjectInfo.h"

#include "kmgen_lib/textItemDbWriter.h"
#include "objects/commands/CmdGroups.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/GroupQueries.h"
#include "support/ObjectWorld.h"

#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Builds a small world with one armed unit type, a few weapon rows and a text database, then
// compares the mark-up strings the info routines return with literal text. The fixture fills type
// cells first, lets the base world write them, and loads the texts last. Each test makes objects
// through Unit() and calls a do_info routine directly. The texts and the hook tables are global,
// so TearDown empties them before the base world goes down.
constexpr int16_t ROW_SILENT_WEAPON = 30; // reload time 0
constexpr int16_t ROW_TOXIC_WEAPON = 31;  // toxic 3.5 alone
constexpr int16_t ROW_TOXIC_UNIT = 32;
constexpr int16_t ROW_ICONS = 40; // weapons 40 + n carry n target icons (41-44), types 45-48 fire them

// The expected separator between two sections of a panel: blanks of 2, 1 and 2, of which the
// middle one is drawn.
const std::string SEP = "<blank fixsize=2/><blank fixsize=1 custom=W/><blank fixsize=2/>";

class InfoPanel : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The unit: supply 2, weapon 4 (30 damage a second, splash 15, plasma 4, toxic 3.5; four
        // target icons), second weapon without reload time.
        extraCells[objtest::ROW_UNIT][153] = V::Int(ROW_SILENT_WEAPON);
        // Cells set here take effect only because the base SetUp below has not run yet; a test
        // that changes cells later has to call rewriteTypes().
        extraCells[objtest::ROW_UNIT][138] = V::Int(0);
        // 2 times 15 in 1000 ticks gives the 30 a second. Half of it, from column 131, is the
        // splash of 15.
        extraCells[objtest::ROW_WEAPON][128] = Ints({2, 1000, 15});
        extraCells[objtest::ROW_WEAPON][131] = Floats({0.0f, 0.5f});
        extraCells[objtest::ROW_WEAPON][473] = Floats({0.0f, 4.0f});
        extraCells[objtest::ROW_WEAPON][478] = Floats({0.0f, 3.5f});
        extraCells[objtest::ROW_WEAPON][469] = V::Int(2);
        extraCells[objtest::ROW_WEAPON][138] = V::Int(1);
        // The damage of 50 is there on purpose: with a reload time of 0 it must still come out as
        // a figure of 0.
        extraCells[ROW_SILENT_WEAPON][128] = Ints({1, 0, 50});
        extraCells[ROW_TOXIC_WEAPON][128] = Ints({1, 1000, 10});
        extraCells[ROW_TOXIC_WEAPON][478] = Floats({0.0f, 3.5f});
        extraCells[ROW_TOXIC_UNIT] = {{98, V::Int(3)}, {3, V::Int(ROW_TOXIC_WEAPON)}};
        // Target icon weapons: 41 one icon (60), 42 two (61, 60), 43 three (+51), 44 four (+57).
        extraCells[ROW_ICONS + 1][469] = V::Int(1);
        extraCells[ROW_ICONS + 2][469] = V::Int(2);
        // A second value above 0 in column 473 adds icon 51; the same in column 478 on the next
        // row adds icon 57.
        extraCells[ROW_ICONS + 3] = {{469, V::Int(2)}, {473, Floats({0.0f, 1.0f})}};
        extraCells[ROW_ICONS + 4] = {{469, V::Int(2)}, {473, Floats({0.0f, 1.0f})}, {478, Floats({0.0f, 1.0f})}};
        for (int n = 1; n <= 4; ++n)
            extraCells[ROW_ICONS + 4 + n] = {{98, V::Int(3)}, {3, V::Int(ROW_ICONS + n)}};
        // Upgrades are not needed by the unit (column 154 bit 0x200).
        extraCells[objtest::ROW_UNIT][154] = V::Int(0x200);
        // The price the cost box test reads: this 60 appears beside icon 3013, the 15 of column 80
        // beside icon 3012.
        extraCells[objtest::ROW_UNIT][83] = V::Float(60.0f);
        extraCells[objtest::ROW_UNIT][80] = V::Float(15.0f);
        // The base SetUp must follow the cells above, as it turns extraCells into the type data
        // the routines read.
        ObjectWorld::SetUp();
        InstallGroupRoutines();
        CTextItemDbWriter texts(8);
        // Text order: name, description, then a name and a description for each weapon. Weapon
        // block 1 therefore reads entries 4 and 5, Grenade and its text.
        texts.setList(objtest::ROW_UNIT, 5, {"Trooper", "Holds the line.", "Rifle", "Fires fast.", "Grenade", "Throws far."});
        // The empty second text is what makes the description of a crate come out empty.
        texts.setList(objtest::ROW_PLAIN3, 5, {"Crate", ""});
        const std::string file = dir.path() + "/texts.txt";
        // The texts take the way through a real file. A fatal failure here keeps googletest from
        // running the test body, so no test compares against missing texts.
        ASSERT_TRUE(texts.write(file.c_str())) << texts.getErrorText();
        ASSERT_TRUE(g_TextDb.parseTextFile(file.c_str(), true));
    }
    void TearDown() override
    {
        // The database and both hook tables outlive a test; left filled, they would change the
        // strings of the next one. The base world is torn down last.
        g_TextDb.clear();
        GetInfoPanelHooks() = InfoPanelHooks{};
        GetPartyServices() = PartyServices{};
        ObjectWorld::TearDown();
    }
    // Makes a unit of party 1 at full energy, so no string depends on damage.
    _OBJECT* Unit(int16_t row = objtest::ROW_UNIT)
    {
        _OBJECT* obj = NewMain(1, row, 100.0f, 200.0f);
        obj->usEnergy = obj->usMaxEnergy = 100;
        return obj;
    }
};

// Pins the count suffix in both name texts and the supply, which shows the need of one member and
// then that of the group: 2 and 5 times 2, written 2(10).
TEST_F(InfoPanel, AGroupOfFiveShowsItsCountInTheNameBoxAndPanelAndItsSupply)
{
    std::vector<_OBJECT*> group{Unit()};
    for (int i = 0; i < 4; ++i) {
        group.push_back(Unit());
        // Each new unit joins the group of the first, which makes five members with the leader.
        AppendCmdGroup(group.back(), group[0], false, false, false);
    }
    const std::string tooltip = do_info_buildTooltip(1, group[0], true).c_str();
    // The whole string is compared, so a progress bar or a mark that nobody asked for would fail
    // here too.
    EXPECT_EQ(tooltip, "<sfh><sfv><sfh><cf spacing=1 align=cc>[i:1186]</cf><blank/><sfv align=cc>"
                       "<cf align=cc spacing=1>[f:1]Trooper(x5)[/f]</cf></sfv><blank/></sfh></sfv></sfh>");
    const std::string panel = do_info_buildPanel(group[0], 5).c_str();
    EXPECT_NE(panel.find("[f:2]Trooper(x5)[/f]"), std::string::npos);
    EXPECT_NE(panel.find("<sfh><cf tooltip=\"\\99\">[i:1199]</cf><cf spacing=0 fixwidth=94 align=cr "
                         "custom=1>2(10)</cf></sfh>"),
              std::string::npos)
        << panel;
    const std::string stats = do_info_buildStats(group[0], 5).c_str();
    // The maximum comes from the type, so the expected string follows the type data and not the
    // 100 that Unit() writes into the object.
    const int32_t max = do_type_getMaxEnergy(objtest::ROW_UNIT);
    EXPECT_EQ(stats, "<sfv custom=1 spacing=3><sfh><cf tooltip=\"\\20\">[i:1120]</cf><blank fixwidth=7/>"
                     "<cf tooltip=\"\\40\" align=cc>[i:1140]</cf><blank fixwidth=3/>"
                     "<cf tooltip=\"\\32\" align=cc>[i:1132]</cf></sfh><sfh><blank fixheight=1 fixwidth=1/></sfh>"
                     "<sfh><cf tooltip=\"\\98\">[i:1198]</cf><cf spacing=0 align=cr  fixwidth=94 custom=1>" +
                         std::to_string(max) +
                         "</cf></sfh><sfh><blank fixheight=1 fixwidth=1/></sfh>"
                         "<sfh><cf tooltip=\"\\99\">[i:1199]</cf><cf spacing=0 fixwidth=94 align=cr "
                         "custom=1>2(10)</cf></sfh></sfv>");
}

// The bar and the marks both come from the command group record, so even a lone unit needs one
// before slots can be added.
TEST_F(InfoPanel, ProgressAndMarksOfTheNameBox)
{
    _OBJECT* u = Unit();
    CCmdGroup* g = GetOrCreateCmdGroup(u, &u->cmdGroupMembership);
    ASSERT_NE(g, nullptr);
    // The slot value 2500 comes out as e250 in the bar, a tenth of it.
    GpeSlotsAdd(kGpeBuildProgress, 1000000, g->aStatusEffects, 2500, 0);
    std::string tooltip = do_info_buildTooltip(1, u, true).c_str();
    EXPECT_NE(tooltip.find("<sfv align=cc><blank fixheight=6 custom=e250/><cf align=cc"), std::string::npos)
        << tooltip;
    // The same slot is still set; the last argument alone leaves the bar out.
    EXPECT_EQ(std::string(do_info_buildTooltip(1, u, false).c_str()).find("custom=e"), std::string::npos);

    // Mode 0x40000, a member with bit 26 and a status slot of kind -125.
    g->lAttrs |= 0x40000;
    u->lAttrs4 |= ATTR4_FLAG26;
    GpeSlotsAdd(-125, 1000000, g->aStatusEffects, 1, 0);
    // The marks appear although the bar is switched off, in a fixed order within one cell at the
    // end of the box.
    tooltip = do_info_buildTooltip(1, u, false).c_str();
    EXPECT_NE(tooltip.find("<blank/><cf spacing=1>[i:1183][i:1184][i:1180]</cf></sfh></sfv></sfh>"),
              std::string::npos)
        << tooltip;
}

// A type without weapons still gets the separators and the empty frames, while its weapon block
// and its description are empty strings.
TEST_F(InfoPanel, ATypeWithoutWeaponsKeepsTheSeparatorsAndFrames)
{
    _OBJECT* crate = Unit(objtest::ROW_PLAIN3);
    const std::string panel = do_info_buildPanel(crate, 5).c_str();
    const std::string tail = SEP + "<sfh><sfv></sfv>" + SEP + "<sfv></sfv></sfh>";
    // Without this check a panel shorter than the tail would make the unsigned start of substr
    // wrap, and substr would throw instead of failing the test.
    ASSERT_GE(panel.size(), tail.size());
    EXPECT_EQ(panel.substr(panel.size() - tail.size()), tail);
    EXPECT_TRUE(std::string(do_info_buildWeaponBlock(crate, 0).c_str()).empty());
    EXPECT_TRUE(std::string(do_info_buildDescription(crate, 5).c_str()).empty());
}

TEST_F(InfoPanel, WeaponBlocksWithFiguresAndWithoutAReloadTime)
{
    _OBJECT* u = Unit();
    // The weapon without reload time gets its icon, name and text, but no row of figures and no
    // target icons.
    EXPECT_EQ(std::string(do_info_buildWeaponBlock(u, 1).c_str()),
              "<sfh spacing=0 custom=1><blank fixwidth=3/><cf spacing=0 align=bc tooltip=\"\\11\">[i:1111]</cf>"
              "<sfv align=cc><cf spacing=0 align=cc varwidth=1>[f:1]Grenade[/f]</cf></sfv></sfh>"
              "<sfh><blank fixsize=10/><cf varwidth=1 spacing=3>Throws far.</cf></sfh>");
    const std::string first = do_info_buildWeaponBlock(u, 0).c_str();
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the rest.
    EXPECT_EQ(first.rfind("<sfh custom=1><blank fixwidth=3/><cf spacing=0 align=bc tooltip=\"\\10\">[i:1110]</cf>"
                          "<blank fixwidth=1/><sfv>",
                          0),
              0u);
    // The figures shown are twice those per second: 30 becomes 60, splash 15 becomes 30, plasma 4
    // becomes 8 and toxic 3.5 becomes 7.
    EXPECT_NE(first.find("<cf spacing=0 align=tl tooltip=\"\\90\">[i:1190]</cf>"
                         "<cf spacing=0 custom=1 varwidth=1 align=cc>60  (+spl 30, +pla 8, +tox 7)</cf></sfh>"
                         "<sfh><blank fixsize=10/><cf varwidth=1 spacing=3>Fires fast.</cf></sfh>"),
              std::string::npos)
        << first;
}

TEST_F(InfoPanel, DamageTextsLeaveOutTheZeroFigures)
{
    // The old content proves that the routine replaces the bonus text instead of adding to it.
    _string main, bonus("old");
    do_info_buildDamageBonusText(ROW_TOXIC_WEAPON, main, bonus);
    // 10 a second, shown doubled; splash and plasma are 0 and leave no trace in the bonus.
    EXPECT_STREQ(main.c_str(), "20");
    EXPECT_STREQ(bonus.c_str(), " (+tox 7)");
    do_info_buildDamageBonusText(ROW_SILENT_WEAPON, main, bonus);
    EXPECT_STREQ(main.c_str(), "0");
    EXPECT_STREQ(bonus.c_str(), "");
    // A reload time of 0 makes every per-second figure 0, plasma too.
    for (int kind : {0, 1, 3})
        EXPECT_EQ(do_stat_getWeaponValue(kind, ROW_SILENT_WEAPON), 0.0f) << kind;
    // Kind 4 is 0 even for the weapon that has damage, splash, plasma and toxic values.
    EXPECT_EQ(do_stat_getWeaponValue(4, objtest::ROW_WEAPON), 0.0f);
}

TEST_F(InfoPanel, TargetIconGridsForOneToFourIcons)
{
    // Icon n uses tooltip n and image 1100 + n, so 60 gives image 1160.
    const auto icon = [](int n) {
        return "<cf spacing=0 tooltip=\"\\" + std::to_string(n) + "\">[i:" + std::to_string(1100 + n) + ",-4]</cf>";
    };
    // One icon stands bare, two are stacked, three fill a row of two with one below, four make two
    // rows of two.
    const std::string expected[4] = {
        icon(60),
        "<sfv>" + icon(61) + icon(60) + "</sfv>",
        "<sfv><sfh>" + icon(51) + icon(61) + "</sfh>" + icon(60) + "</sfv>",
        "<sfv><sfh>" + icon(51) + icon(61) + "</sfh><sfh>" + icon(57) + icon(60) + "</sfh></sfv>",
    };
    for (int n = 1; n <= 4; ++n) {
        // Type 44 + n fires weapon 40 + n: for n = 1 that is row 45 with weapon 41.
        _OBJECT* u = Unit(static_cast<int16_t>(ROW_ICONS + 4 + n));
        EXPECT_EQ(std::string(do_info_buildTargetIcons(0, u).c_str()), expected[n - 1]) << n;
    }
    // The list starts filled to show that it is cleared even when the type has nothing to collect.
    std::vector<int16_t> list{1, 2};
    do_info_collectTypeList(objtest::ROW_PLAIN3, 0, list);
    EXPECT_TRUE(list.empty());
}

// Covers the same type twice: first short of supply and without details, then with supply, the
// weapon name, the prices and the description.
TEST_F(InfoPanel, TheCostBoxShowsMissingSupplyAndResourcesInRed)
{
    // Supply limit 0 (no network) against a need of 2.
    const std::string red = do_info_buildCostPanel(objtest::ROW_UNIT, 1, false).c_str();
    // A missing amount is wrapped in [r] and [/r]; an amount that is covered ends in [/f] with no
    // opening tag, as the second half expects.
    EXPECT_EQ(red.substr(0, 5), "<sfh>");
    EXPECT_NE(red.find("<sfv><sfh><cf>[i:3010]</cf><cf  custom=2 fixwidth=50 align=cr spacing=1>[r]2[/r]</cf></sfh></sfv>"
                       "<blank/><sfv align=cc><cf align=cc spacing=0>[f:2]Trooper[/f]</cf></sfv><blank/></sfh>" +
                       SEP),
              std::string::npos)
        << red;
    // Price: 60 of the first field (icon 3013), 15 of the third (icon 3012); the party has 20 of each.
    GetInfoPanelHooks().partyResources = [](int16_t) {
        CPrice p;
        // 20 in every field covers the price of 15 but not the one of 60, so one box shows both
        // colours.
        for (float& a : p.amounts)
            a = 20.0f;
        return p;
    };
    // From here the party has a network and a capacity, which lifts the supply limit above the
    // need of 2.
    g_Parties[1].sResNetwork = 0;
    GetPartyServices().networkMaxCapacity = [](int16_t) { return 50; };
    extraCells[524][375] = V::Int(40);
    // The cell changed above reaches the type data only through this call.
    rewriteTypes();
    const std::string plain = do_info_buildCostPanel(objtest::ROW_UNIT, 1, true).c_str();
    EXPECT_NE(plain.find("<cf  custom=2 fixwidth=50 align=cr spacing=1>2[/f]</cf>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("[f:2]Trooper (Rifle)[/f]"), std::string::npos);
    // The row of 15 comes before the row of 60, although 60 is the first field of the price.
    EXPECT_NE(plain.find("<sfh><sfv align=cc custom=2>"
                         "<sfh><cf>[i:3012]</cf><cf  fixwidth=50 align=cr spacing=1>15[/f]</cf></sfh>"
                         "<sfh><cf>[i:3013]</cf><cf  fixwidth=50 align=cr spacing=1>[r]60[/r]</cf></sfh>"
                         "</sfv><sfv align=cc><sfh><cf spacing=5 align=tl varwidth=4>Holds the line.</cf></sfh>"
                         "</sfv></sfh>"),
              std::string::npos)
        << plain;
}

} // namespace
