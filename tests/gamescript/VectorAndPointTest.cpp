// "vector2d" and "pt2d": arithmetic from scripts and the saved forms.
#include "GameScriptTestSupport.h"

#include "gamescript/ScriptVarVector2d.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <cstring>

// Runs short scripts against a fresh context and compares the printed text, then checks the
// packing helpers and the stream format directly in C++. Vectors hold two floats, while points
// pack two signed 16-bit halves into one integer, which decides how each wraps, converts and is
// saved.
TEST(VectorAndPoint, VectorArithmetic)
{
    CGameScriptContext context;
    // The vector (3, 4) has length 5 and becomes (0.6, 0.8). A zero vector stays zero instead of
    // dividing by its length.
    EXPECT_EQ(testsupport::RunGameSnippet(context,
                                          "vector2d v, w, z;\nv.x = 3; v.y = 4;\nprint(v.getLength());\n"
                                          "v.unify();\nprint(v.x, v.y);\nz.unify();\nprint(z.x, z.y);\n"),
              "5.000 0.600 0.800 0.000 0.000 ");
    // Division by zero follows float rules and gives an infinity. The last part runs (2, 5), (4,
    // 5), (8, 0), (4, 0), (2, 0).
    EXPECT_EQ(testsupport::RunGameSnippet(context,
                                          "vector2d v, w;\nv.x = 6; v.y = -3;\nw.x = 2; w.y = 0;\n"
                                          "v.vDiv(w);\nprint(v.x, v.y);\nv.x = 1;\nv.div(0);\nprint(v.x);\n"
                                          "v.x = 2; v.y = 5;\nv.vAdd(w); v.vMul(w); v.mul(0.5); v.vSub(w);\n"
                                          "print(v.x, v.y);\n"),
              "3.000 -inf inf 2.000 0.000 ");
    // Assignment copies the values, so b keeps 1.5 when a changes; the conversion to int cuts it
    // to 1.
    EXPECT_EQ(testsupport::RunGameSnippet(context, "vector2d a, b;\na.x = 1.5; a.y = 2;\nb = a;\na.x = 9;\n"
                                                   "int i;\ni = b.x;\nprint(b.x, i);\n"),
              "1.500 1 ");
}

TEST(VectorAndPoint, PackedPoints)
{
    CGameScriptContext context;
    // An x of -1 fills only the lower half. Distances are whole numbers: the root of 2 prints as
    // 1.
    EXPECT_EQ(testsupport::RunGameSnippet(context, "pt2d p, q;\np.x = -1; p.y = 2;\nint i;\ni = p;\n"
                                                   "print(i == 0x0002FFFF, p.x, p.y);\n"
                                                   "p = 0; q.x = 3; q.y = 4;\nprint(p.distanceTo(q));\n"
                                                   "q = 0x00010001;\nprint(p.distanceTo(q), q.x, q.y);\n"),
              "1 -1 2 5 1 1 1 ");
    EXPECT_EQ(PackPt2d(-1, 2), 0x0002FFFF);
    EXPECT_EQ(Pt2dY(PackPt2d(5, -3)), -3);
    // The coordinate wraps to 16 bits, giving 4464.
    EXPECT_EQ(Pt2dX(PackPt2d(70000, 0)), 70000 - 65536);
}

TEST(VectorAndPoint, SavedFormsReadBackAndShortDataChangesNothing)
{
    CScriptVarVector2d v;
    v.x = 1.25f;
    v.y = -8.0f;
    km::_datastream stream(64);
    ASSERT_TRUE(v.save(stream));
    ASSERT_EQ(stream.getPos(), 8);
    float raw[2];
    std::memcpy(raw, stream.getBuffer(), 8);
    EXPECT_EQ(raw[0], 1.25f);
    EXPECT_EQ(raw[1], -8.0f);

    CScriptVarPt2d p;
    p.setValue(PackPt2d(-7, 300));
    ASSERT_TRUE(p.save(stream));
    stream.rewind();
    CScriptVarVector2d v2;
    CScriptVarPt2d p2;
    // The saved form carries no type marks, so the values must be loaded in the order they were
    // saved.
    ASSERT_TRUE(v2.load(stream));
    ASSERT_TRUE(p2.load(stream));
    EXPECT_EQ(v2.x, 1.25f);
    EXPECT_EQ(v2.y, -8.0f);
    EXPECT_EQ(p2.getValue(), PackPt2d(-7, 300));

    km::_datastream shortStream(6);
    CScriptVarVector2d v3;
    v3.x = 5.0f;
    // Six bytes would hold the first float but not both, and x must stay as it was.
    EXPECT_FALSE(v3.load(shortStream));
    EXPECT_EQ(v3.x, 5.0f);
}
