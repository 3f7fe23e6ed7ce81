// The engine's script functions: graphics resources found by name as numbers that go stale with
// the resource, the draw functions refusing a missing list and drawing only inside a frame, and the
// cache and draw-rectangle switches without an engine.
#include "GameFlowTestSupport.h"

#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarPureGfxList.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "services/GameHandleRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gameflowtest;

class GfxEngineFunctionsTest : public GameFlowTest
{
protected:
    void TearDown() override
    {
        km::gResGfx.remove("Sprites");
        delete sprites;
        GameFlowTest::TearDown();
    }

    CGfxSet* sprites = nullptr;
};

TEST_F(GfxEngineFunctionsTest, ResourcesAreNumberedByNameAndTheNumberGoesStaleWithThem)
{
    sprites = new CGfxSet;
    ASSERT_TRUE(km::gResGfx.add("Sprites", sprites, 0));
    const std::string printed = Run("print(gfxresource::getgfx(\"sprites\"), gfxresource::getgfx(\"SPRITES\"),"
                                    " gfxresource::getgfx(\"other\"));");
    const int32_t number = sprites->scriptHandle();
    EXPECT_EQ(printed, std::to_string(number) + " " + std::to_string(number) + " 0 ")
        << "one number per resource, found without regard to case";

    CScriptVarPureGfxList list;
    list.setValue(number);
    EXPECT_EQ(list.imageList(), sprites);
    km::_datastream out(8);
    ASSERT_TRUE(list.save(out));
    CScriptVarPureGfxList loaded;
    km::_datastream in(out.getBuffer(), out.getPos());
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(loaded.getValue(), number);

    km::gResGfx.remove("Sprites");
    delete sprites;
    sprites = nullptr;
    EXPECT_EQ(list.imageList(), nullptr) << "a number of a deleted resource names nothing";
    EXPECT_EQ(CGameHandleRegistry::find(GameHandleKind::GfxResource, number), nullptr);
}

TEST_F(GfxEngineFunctionsTest, TheEngineSwitchesAnswerZeroAndTheDrawFunctionsNeedAList)
{
    EXPECT_EQ(Run("print(gfxengine::gfxcachesclear(), gfxengine::gfxcachesmintileclear(),"
                  " gfxengine::showdrawrects(1), gfxengine::showdrawrects(0));"),
              "0 0 0 0 ");
    EXPECT_NE(Run("gfxengine::gfxcachesclear(1);").find("parameters expected"), std::string::npos);
    // No context knows the class of the list, so a script cannot name one.
    EXPECT_NE(Run("int l; gfxengine::drawpuregfx(l, 0, 1, 2);").find("[compile]"), std::string::npos);
}

} // namespace
