// pfc values: prepared calls named by their place in the compiled lines, the member "call".
#include "zaririvo_lib/ScriptPfc.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"

#include <gtest/gtest.h>

namespace {

// A context whose compiled lines hold three prepared calls, one nested inside a call.
struct PreparedCalls : ::testing::Test
{
    // The lines appended below hold the prepared calls; the fixture keeps plain pointers to them
    // only to compare, and never frees them itself.
    CScriptContext context{0};
    CScriptParamPfc* calls[3] = {};

    PreparedCalls()
    {
        // A plain value stands before the first call, so numbering has to pass over parameters
        // that are not prepared calls.
        auto* first = new CScriptLine;
        calls[0] = new CScriptParamPfc(SSC_CALLFUNCTION, &context);
        first->addParam(new CScriptParamValue(1));
        first->addParam(calls[0]);
        context.lineTable.append(first);
        // An empty line in the middle must not use up a number: the next call is still number 2.
        context.lineTable.append(new CScriptLine);
        auto* third = new CScriptLine;
        // The second call sits one level down, so it is found only by descending into the
        // parameters of a parameter.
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
        // The cast is unchecked and relies on the context having registered the class "pfc". The
        // caller owns the value, which is why the tests wrap it in a unique_ptr.
        return static_cast<CScriptPfc*>(context.classTable.createValue(context.classTable.find("pfc"), ""));
    }
};

int runs = 0;
CScriptParamPfc* entered = nullptr;

// Runs nothing: it counts the entry and remembers which call arrived. Returning true is what lets
// "pfc.call" report 1 further down.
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
        // Numbers start at 1, which leaves 0 free to mean "no call" in both directions.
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
    // The record is a single 4-byte number with the low byte first; calls[1] has index 1 and
    // therefore number 2.
    EXPECT_EQ(stream.getBuffer()[0], 2);

    std::unique_ptr<CScriptPfc> loaded(make());
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded->load(in));
    EXPECT_EQ(loaded->getPreparedCall(), calls[1]);

    // A call the context does not hold saves as none; an unknown number loads as none.
    CScriptContext other(0);
    CScriptParamPfc stranger(SSC_CALLFUNCTION, &other);
    // The call belongs to another context and stands in none of this context's lines, so the
    // search for its number ends at 0.
    pfc->setPreparedCall(&stranger);
    km::_datastream none(16);
    pfc->save(none);
    EXPECT_EQ(none.getBuffer()[0], 0);
    km::_datastream unknown(16);
    unknown.writeLong(99);
    km::_datastream unknownIn(unknown.getBuffer(), 4);
    // An unknown number is not a load failure. The value held calls[1] before, so the null below
    // shows that loading also clears an earlier call.
    ASSERT_TRUE(loaded->load(unknownIn));
    EXPECT_EQ(loaded->getPreparedCall(), nullptr);
}

TEST_F(PreparedCalls, NumbersNameOnlyPreparedCalls)
{
    std::unique_ptr<CScriptPfc> a(make());
    std::unique_ptr<CScriptPfc> b(make());
    a->setPreparedCall(calls[0]);
    EXPECT_EQ(a->getValue(), 1);
    EXPECT_TRUE(b->assignFrom(a.get()));
    EXPECT_EQ(b->getPreparedCall(), calls[0]);
    EXPECT_TRUE(b->setValue(3));
    EXPECT_EQ(b->getPreparedCall(), calls[2]);

    RaisedErrors errors;
    // With three calls, 4 is the first number past the end. Each refused number raises one error
    // and leaves the held call as it was.
    for (int32_t number : {4, -1, 12345}) {
        EXPECT_FALSE(b->setValue(number)) << number;
        EXPECT_EQ(b->getPreparedCall(), calls[2]);
    }
    EXPECT_EQ(errors.texts().size(), 3u);
    // Zero is accepted without an error and clears the call, unlike the refused numbers above.
    EXPECT_TRUE(b->setValue(0));
    EXPECT_EQ(b->getPreparedCall(), nullptr);
    EXPECT_EQ(b->getValue(), 0);
}

TEST_F(PreparedCalls, PfuncHandsOverTheCallByNumber)
{
    RegisteredCall call(context, "pfunc", {});
    call.line().addParam(new CScriptParamPfc(SSC_CALLFUNCTION, &context));
    EXPECT_TRUE(call.check());
    // The context's lines do not hold this call, so it has no number.
    EXPECT_EQ(call.result(nullptr), 0);

    // A pfunc line compiled into the context: its call is the fourth prepared call.
    auto* compiled = new CScriptLine;
    compiled->pContext = &context;
    // A prototype call is numbered like any other prepared call: three from the fixture plus this
    // one gives 4.
    compiled->addParam(new CScriptParamPfc(SSC_CALLFUNCTIONPROTOTYPE, &context));
    context.lineTable.append(compiled);
    ScriptFunctionCallback pfunc = context.functionTable.getCallback("pfunc");
    ASSERT_TRUE(pfunc(nullptr, &context, compiled, SFC_EXECUTE));
    EXPECT_EQ(compiled->getResultLong(), 4);

    RegisteredCall native(context, "pfunc", {});
    native.line().addParam(new CScriptParamPfc(0, &context));
    EXPECT_FALSE(native.check());
    EXPECT_STREQ(native.line().get(), "pfunc expects a call to a function as parameter...");
    EXPECT_STREQ(UsageOf(context, "pfunc"), "(@pfc())");
}

TEST_F(PreparedCalls, CallEntersTheHeldCallOnly)
{
    CScriptPfc pfc;
    // The counter is shared by the whole program, so it is reset before the test relies on it.
    runs = 0;
    SetScriptPreparedCallRunner(fakeRunner);
    EXPECT_EQ(RegisteredCall(context, "pfc.call", {}).result(&pfc), 0);
    EXPECT_EQ(RegisteredCall(context, "pfc.call", {}).result(nullptr), 0);
    EXPECT_EQ(runs, 0);

    pfc.setPreparedCall(calls[2]);
    {
        RunningThread thread(context);
        EXPECT_EQ(RegisteredCall(context, "pfc.call", {}).result(&pfc), 1);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(entered, calls[2]);
    // The runner is set globally; left in place, it would also catch calls made by later tests.
    SetScriptPreparedCallRunner(nullptr);

    RegisteredCall withArgument(context, "pfc.call", {1});
    EXPECT_FALSE(withArgument.check());
    EXPECT_STREQ(withArgument.line().get(), "0 parameters expected...");
    EXPECT_STREQ(UsageOf(context, "pfc.call"), "()");
}
