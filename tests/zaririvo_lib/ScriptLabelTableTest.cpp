// Line and label tables: kinds, parent fallback by negative index, the resolve pass.
#include "RaisedErrors.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"

#include <gtest/gtest.h>

namespace {

void addLines(CScriptContext& context, int count)
{
    for (int i = 0; i < count; ++i) {
        auto* line = new CScriptLine;
        // Taken before the append, so the index equals the position the line is about to get.
        line->lIndex = context.lineTable.getCount();
        context.lineTable.append(line);
    }
}

// A line holding a call of a function known by its prototype on the given line.
CScriptLine* addPrototypeCall(CScriptContext& context, int32_t prototypeLine)
{
    auto* line = new CScriptLine;
    auto* call = new CScriptParamLine(SSC_CALLFUNCTIONPROTOTYPE, &context);
    // Parameter 0 of the call holds the prototype's line number; resolving later replaces it with
    // the function's line.
    call->addParam(new CScriptParamValue(prototypeLine));
    line->addParam(call);
    context.lineTable.append(line);
    return line;
}

} // namespace

TEST(ScriptLabelTable, KindsKeepSameNamesApart)
{
    CScriptContext context(0);
    context.labelTable.add(CScriptLabelTable::KIND_LABEL, "Start", 3);
    context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "start", 9);
    EXPECT_EQ(context.labelTable.find("START", CScriptLabelTable::KIND_LABEL), 3);
    EXPECT_EQ(context.labelTable.find("start", CScriptLabelTable::KIND_FUNCTION), 9);
    // The name exists under two other kinds, yet a search for a prototype finds neither.
    EXPECT_EQ(context.labelTable.find("start", CScriptLabelTable::KIND_PROTOTYPE), SCRIPT_NONE);
    EXPECT_STREQ(context.labelTable.getName(9), "start");
    EXPECT_STREQ(context.labelTable.getName(4), "");
    // This lookup takes no kind. It ignores case but returns the record with its original
    // spelling, here the label "Start" that was added first.
    ASSERT_NE(context.labelTable.findRecord("sTaRt"), nullptr);
    EXPECT_EQ(context.labelTable.findRecord("sTaRt")->name, "Start");
}

TEST(ScriptLabelTable, ParentLinesAndLabelsHaveNegativeIndices)
{
    CScriptContext parent(0);
    addLines(parent, 100);
    parent.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "helper", 40);
    CScriptThread* thread = parent.threadList.create("_mainThread");
    CScriptContext child(0);
    // The child reaches its parent's tables through the thread, not through a direct link to the
    // context.
    child.setParent(thread);
    addLines(child, 5);

    // Parent positions are shifted down by the parent's line count: 40 - 100 = -60. The search
    // asks for a label but still gets the parent's function.
    EXPECT_EQ(child.labelTable.find("Helper", CScriptLabelTable::KIND_LABEL), -60);
    EXPECT_EQ(child.lineTable.get(-60), parent.lineTable.get(40));
    EXPECT_EQ(child.lineTable.get(-1), parent.lineTable.get(99));
    EXPECT_EQ(child.lineTable.get(-101), nullptr);
    EXPECT_EQ(child.lineTable.get(5), nullptr);
    EXPECT_STREQ(child.labelTable.getName(-60), "helper");
    EXPECT_EQ(child.labelTable.findRecord("helper"), parent.labelTable.findRecord("helper"));
}

TEST(ScriptLabelTable, ResolveBindsPrototypesAndCollectsEveryError)
{
    RaisedErrors errors;
    CScriptContext context(0);
    addLines(context, 4);
    context.labelTable.add(CScriptLabelTable::KIND_PROTOTYPE, "f", 1);
    context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, "f", 2);
    context.labelTable.add(CScriptLabelTable::KIND_PROTOTYPE, "missing", 3);
    CScriptLine* bound = addPrototypeCall(context, 1);
    // The call that cannot be resolved stands between two good ones, so the last is bound only if
    // the pass goes on after an error.
    addPrototypeCall(context, 3);
    CScriptLine* last = addPrototypeCall(context, 1);

    EXPECT_FALSE(context.lineTable.resolveAll());
    EXPECT_STREQ(context.get(), "resolve-error: prototyped function 'missing' could not be found...\n");
    for (CScriptLine* line : {bound, last}) {
        CScriptLine* call = static_cast<CScriptParamLine*>(line->getParam(0));
        EXPECT_EQ(call->lCode, SSC_CALLFUNCTION);
        EXPECT_EQ(call->getParam(0)->getLong(), 2);
    }
}
