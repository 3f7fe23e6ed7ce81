// "vector2d" and "pt2d": members, arithmetic and their saved forms.
#include "gamescript/ScriptVarVector2d.h"

#include "gamescript/GameScriptBinding.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/geometry.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <cmath>

// Implements two script types for plane coordinates: "vector2d" with two float members and
// arithmetic that changes it in place, and "pt2d" with both coordinates packed into one 32-bit
// integer. Integer access to a vector converts around its float access. A point's members are
// unpacked and packed again on each use, and its distance function works on the packed values of
// both points.
bool CScriptVarVector2d::registerMembers(CScriptClassInfo* info)
{
    static const uint8_t floats[] = {1, 1};
    GameScriptDefineMembers(info, {"x", "y"}, floats);
    return true;
}

bool CScriptVarVector2d::setMemberValue(int32_t member, int32_t value)
{
    return setMemberFloatValue(member, static_cast<float>(value));
}

int32_t CScriptVarVector2d::getMemberValue(int32_t member) const
{
    return ScriptFloatToInt(getMemberFloatValue(member));
}

bool CScriptVarVector2d::setMemberFloatValue(int32_t member, float value)
{
    if (member == 0)
        x = value;
    else if (member == 1)
        y = value;
    else
        return false;
    return true;
}

float CScriptVarVector2d::getMemberFloatValue(int32_t member) const
{
    // An unknown member reads as 0, whereas writing one returns false.
    return member == 0 ? x : member == 1 ? y : 0.0f;
}

bool CScriptVarVector2d::save(km::_datastream& stream) const
{
    stream.writeFloat(x).writeFloat(y);
    return true;
}

bool CScriptVarVector2d::load(km::_datastream& stream)
{
    // Both floats are read aside first, so a stream that ends after x does not leave a mix of new
    // x and old y.
    float nx = 0.0f;
    float ny = 0.0f;
    if (!stream.readFloat(nx) || !stream.readFloat(ny))
        return false;
    x = nx;
    y = ny;
    return true;
}

bool CScriptVarPt2d::registerMembers(CScriptClassInfo* info)
{
    // No float flags are passed, unlike for the vector: these members are integers.
    GameScriptDefineMembers(info, {"x", "y"});
    return true;
}

bool CScriptVarPt2d::setMemberValue(int32_t member, int32_t value)
{
    // Writing one coordinate rebuilds the whole word and has to carry the other one over. y is cut
    // to 16 bits first, so 70000 is passed on as 4464.
    if (member == 0)
        m_packed = PackPt2d(value, Pt2dY(m_packed));
    else if (member == 1)
        m_packed = PackPt2d(Pt2dX(m_packed), static_cast<int16_t>(value));
    else
        return false;
    return true;
}

int32_t CScriptVarPt2d::getMemberValue(int32_t member) const
{
    return member == 0 ? Pt2dX(m_packed) : member == 1 ? Pt2dY(m_packed) : 0;
}

bool CScriptVarPt2d::save(km::_datastream& stream) const
{
    // The cast keeps the bit pattern, and load turns it back, so words with the top bit set
    // survive the trip.
    stream.writeULong(static_cast<uint32_t>(m_packed));
    return true;
}

bool CScriptVarPt2d::load(km::_datastream& stream)
{
    uint32_t packed = 0;
    if (!stream.readULong(packed))
        return false;
    m_packed = static_cast<int32_t>(packed);
    return true;
}

namespace {

// Serves as a template argument, so one body each for vectors and for plain numbers covers all
// four operations.
enum class Op { Mul, Div, Add, Sub };

float apply(Op op, float a, float b)
{
    switch (op) {
    case Op::Mul:
        return a * b;
    case Op::Div:
        return a / b;
    case Op::Add:
        return a + b;
    case Op::Sub:
        return a - b;
    }
    // Reached only by a value outside the four operations; it leaves the operand as it is.
    return a;
}

void Unify(CScriptVarVector2d& v)
{
    // Works on a copy, so the result has to be written back to the script's vector.
    km::_vec2 vec(v.x, v.y);
    vec.normalize();
    v.x = vec.x;
    v.y = vec.y;
}

float GetLength(CScriptVarVector2d& v)
{
    return km::_vec2(v.x, v.y).length();
}

// Component-wise with another vector; division by zero gives the float results, not an error.
template <Op op> GameScriptResult VectorOp(CScriptVarVector2d& v, CScriptVarVector2d* other)
{
    if (!other)
        return GameScriptResult::failed();
    // Both operands are read before v is written, so a script may pass the vector itself:
    // subtracting (3, 4) from itself gives (0, 0).
    const float ox = other->x;
    const float oy = other->y;
    v.x = apply(op, v.x, ox);
    v.y = apply(op, v.y, oy);
    return GameScriptResult::none();
}

template <Op op> void ScalarOp(CScriptVarVector2d& v, float f)
{
    // Dividing by 0 is not caught here either: (3, 0) becomes infinity and not-a-number.
    v.x = apply(op, v.x, f);
    v.y = apply(op, v.y, f);
}

GameScriptResult DistanceTo(CScriptVarPt2d& point, CScriptValue* other)
{
    if (!other)
        return GameScriptResult::failed();
    // Differences are taken between whole coordinates and only then turned into floats; their sign
    // vanishes in the squares, so the distance is the same both ways.
    const float dx = static_cast<float>(Pt2dX(other->getValue()) - Pt2dX(point.getValue()));
    const float dy = static_cast<float>(Pt2dY(other->getValue()) - Pt2dY(point.getValue()));
    // The fraction is cut off, not rounded: from (0, 0) to (2, 2) the root is about 2.83 and the
    // script gets 2.
    return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

} // namespace

GAME_SCRIPT_FUNCTION(vector2d_unify, Unify, "()", "")
GAME_SCRIPT_FUNCTION(vector2d_getLength, GetLength, "()", "")
GAME_SCRIPT_FUNCTION(vector2d_vMul, VectorOp<Op::Mul>, "(vector2d)", "vector2d")
GAME_SCRIPT_FUNCTION(vector2d_vDiv, VectorOp<Op::Div>, "(vector2d)", "vector2d")
GAME_SCRIPT_FUNCTION(vector2d_vAdd, VectorOp<Op::Add>, "(vector2d)", "vector2d")
GAME_SCRIPT_FUNCTION(vector2d_vSub, VectorOp<Op::Sub>, "(vector2d)", "vector2d")
GAME_SCRIPT_FUNCTION(vector2d_mul, ScalarOp<Op::Mul>, "(fValue)", "value")
GAME_SCRIPT_FUNCTION(vector2d_div, ScalarOp<Op::Div>, "(fValue)", "value")
GAME_SCRIPT_FUNCTION(pt2d_distanceTo, DistanceTo, "(pt2D)", "pt2d&")
