// pfc values: prepared calls named by their place in the compiled lines, the member "call".
#include "zaririvo_lib/ScriptPfc.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/ScriptCall.h"

#include <gtest/gtest.h>

namespace {

// A context whose compiled lines hold three prepared calls, one nested inside a call.
struct PreparedCalls : ::testing::Test
{
    CScriptContext context{0};
    CScriptParamPfc* calls[3] = {};

    PreparedCalls()
    {
        auto* first = new CScriptLine;
        calls[0] = new CScriptParamPfc(SSC_CALLFUNCTION, &context);
        first->addParam(new CScriptParamValue(1));
        first->addParam(calls[0]);
        context.lineTable.append(first);
        context.lineTable.append(new CScriptLine);
        auto* third = new CScriptLine;
        auto* outer = new CScriptParamLine(0, &context);
        calls[1] = new CScriptParamPfc(SSC_CALLFUNCTION, &context);
        outer->addParam(calls[1]);
        third->addParam(outer);
        calls[2] = new CScriptParamPfc(SSC_CALLFUNCTION, &context);
        third->addParam(calls[2]);
        context.lineTable.append(third);
    }

    CScriptPfc* make()
    {
        return static_cast<CScriptPfc*>(context.classTable.createValue(context.classTable.find("pfc"), ""));
    }
};

int runs = 0;
CScriptParamPfc* entered = nullptr;

bool fakeRunner(CScriptThread*, CScriptParamPfc* call)
{
    ++runs;
    entered = call;
    return true;
}

} // namespace

TEST_F(PreparedCalls, NumberedInLineOrder)
{
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ScriptPreparedCallId(&context, calls[i]), i + 1);
        EXPECT_EQ(ScriptPreparedCallById(&context, i + 1), calls[i]);
    }
    EXPECT_EQ(ScriptPreparedCallId(&context, nullptr), 0);
    EXPECT_EQ(ScriptPreparedCallById(&context, 0), nullptr);
    EXPECT_EQ(ScriptPreparedCallById(&context, 4), nullptr);
}

TEST_F(PreparedCalls, SavedRecordNamesTheCall)
{
    std::unique_ptr<CScriptPfc> pfc(make());
    pfc->setPreparedCall(calls[1]);
    km::_datastream stream(16);
    ASSERT_TRUE(pfc->save(stream));
    ASSERT_EQ(stream.getPos(), 4);
    EXPECT_EQ(stream.getBuffer()[0], 2);

    std::unique_ptr<CScriptPfc> loaded(make());
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded->load(in));
    EXPECT_EQ(loaded->getPreparedCall(), calls[1]);

    // A call the context does not hold saves as none; an unknown number loads as none.
    CScriptContext other(0);
    CScriptParamPfc stranger(SSC_CALLFUNCTION, &other);
    pfc->setPreparedCall(&stranger);
    km::_datastream none(16);
    pfc->save(none);
    EXPECT_EQ(none.getBuffer()[0], 0);
    km::_datastream unknown(16);
    unknown.writeLong(99);
    km::_datastream unknownIn(unknown.getBuffer(), 4);
    ASSERT_TRUE(loaded->load(unknownIn));
    EXPECT_EQ(loaded->getPreparedCall(), nullptr);
}

TEST_F(PreparedCalls, AssignmentCopiesTheCallButNoNumber)
{
    CScriptPfc a;
    CScriptPfc b;
    a.setPreparedCall(calls[0]);
    EXPECT_TRUE(b.assignFrom(&a));
    EXPECT_EQ(b.getPreparedCall(), calls[0]);
    EXPECT_EQ(b.getValue(), 1);
    RaisedErrors errors;
    EXPECT_FALSE(b.setValue(12345));
    EXPECT_EQ(b.getPreparedCall(), calls[0]);
    EXPECT_EQ(errors.texts().size(), 1u);
    EXPECT_TRUE(b.setValue(0));
    EXPECT_EQ(b.getPreparedCall(), nullptr);
}

TEST_F(PreparedCalls, CallEntersTheHeldCallOnly)
{
    CScriptPfc pfc;
    runs = 0;
    SetScriptPreparedCallRunner(fakeRunner);
    EXPECT_EQ(ScriptCall(context, "pfc.call", {}).result(&pfc), 0);
    EXPECT_EQ(ScriptCall(context, "pfc.call", {}).result(nullptr), 0);
    EXPECT_EQ(runs, 0);

    pfc.setPreparedCall(calls[2]);
    {
        RunningThread thread(context);
        EXPECT_EQ(ScriptCall(context, "pfc.call", {}).result(&pfc), 1);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(entered, calls[2]);
    SetScriptPreparedCallRunner(nullptr);

    ScriptCall withArgument(context, "pfc.call", {1});
    EXPECT_FALSE(withArgument.check());
    EXPECT_STREQ(withArgument.line().get(), "0 parameters expected...");
    EXPECT_STREQ(UsageOf(context, "pfc.call"), "()");
}
