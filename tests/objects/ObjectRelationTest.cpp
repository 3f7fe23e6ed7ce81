// An object's relation to the local player through the shell's party relations.
#include "objects/queries/ObjectRelation.h"
#include "objects/record/Object.h"
#include "services/GameData.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"

#include "kmgen_lib/itemDbWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ObjectRelationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellServices();
        GetShellGame() = ShellGameServices{};
        ShellGameServices& g = GetShellGame();
        g.relationCount = [] { return int16_t(3); };
        g.relationGet = [this](int32_t a, int32_t b) { return matrix[a][b]; };
        g.objectParty = [](const km::_OBJECT* o, bool second) {
            return int16_t(second ? o->lAttrs3 : o->sObjNr);
        };
    }
    void TearDown() override
    {
        GetShellGame() = ShellGameServices{};
        ResetShellServices();
        g_ItemDb.clear();
    }
    uint8_t matrix[3][3] = {};
};

TEST_F(ObjectRelationTest, RelationToThePlayer)
{
    testsupport::TempDir dir;
    std::vector<std::string> columns(481, "c");
    km::CItemDbWriter writer(columns);
    writer.addRow("own-visible", {{480, km::ItemDbValue::Int(1)}});
    writer.addRow("own-hidden", {{480, km::ItemDbValue::Int(0)}});
    ASSERT_TRUE(writer.write((dir / "items.db").c_str()));
    ASSERT_TRUE(g_ItemDb.load((dir / "items.db").c_str()));

    GetShellNet().localParty = [] { return int16_t(1); };
    matrix[1][2] = 0; // hostile
    km::_OBJECT obj;
    obj.sGroup = 0;
    EXPECT_EQ(GetRelationToPlayer(false, nullptr), 0);
    obj.sObjNr = 1; // own party
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 1);
    obj.sGroup = 1; // own, but column 480 is 0
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 2);
    obj.sGroup = 0;
    obj.sObjNr = 2;
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 3);
    matrix[1][2] = 16; // allied
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 1);
    matrix[1][2] = '!'; // hostile only when the other party's number is below
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 2);
    matrix[1][2] = ' '; // hostile when ours is below
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 3);
    obj.lAttrs3 = 1; // second party field is ours
    EXPECT_EQ(GetRelationToPlayer(true, &obj), 1);
    obj.sObjNr = 0; // party 0 is never hostile
    EXPECT_EQ(GetRelationToPlayer(false, &obj), 2);
}

} // namespace
