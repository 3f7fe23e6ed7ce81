// "vector2d" and "pt2d": members, arithmetic and their saved forms.
#include "gamescript/ScriptVarVector2d.h"

#include "gamescript/GameScriptBinding.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/geometry.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <cmath>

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
    return member == 0 ? x : member == 1 ? y : 0.0f;
}

bool CScriptVarVector2d::save(km::_datastream& stream) const
{
    stream.writeFloat(x).writeFloat(y);
    return true;
}

bool CScriptVarVector2d::load(km::_datastream& stream)
{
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
    GameScriptDefineMembers(info, {"x", "y"});
    return true;
}

bool CScriptVarPt2d::setMemberValue(int32_t member, int32_t value)
{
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

// The vector a member function is called on; null (a failed run) for any other value.
CScriptVarVector2d* self(CScriptValue* object)
{
    return object ? dynamic_cast<CScriptVarVector2d*>(object->getReferencedVar()) : nullptr;
}

CScriptVarVector2d* vectorArg(CScriptLine* line)
{
    return dynamic_cast<CScriptVarVector2d*>(ScriptArgVariable(line, 0));
}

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
    return a;
}

// Component-wise with another vector; division by zero gives the float results, not an error.
bool vectorOp(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind, Op op)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(vector2d)", {"vector2d"}, answer))
        return answer;
    CScriptVarVector2d* v = self(object);
    CScriptVarVector2d* other = vectorArg(line);
    if (!v || !other)
        return false;
    const float ox = other->x;
    const float oy = other->y;
    v->x = apply(op, v->x, ox);
    v->y = apply(op, v->y, oy);
    return true;
}

bool scalarOp(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind, Op op)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(fValue)", {"value"}, answer))
        return answer;
    CScriptVarVector2d* v = self(object);
    if (!v)
        return false;
    const float f = ScriptArgFloat(line, 0);
    v->x = apply(op, v->x, f);
    v->y = apply(op, v->y, f);
    return true;
}

} // namespace

bool vector2d_unify(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptVarVector2d* v = self(object);
    if (!v)
        return false;
    km::_vec2 vec(v->x, v->y);
    vec.normalize();
    v->x = vec.x;
    v->y = vec.y;
    return true;
}

bool vector2d_getLength(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptVarVector2d* v = self(object);
    if (!v)
        return false;
    line->setResultFloat(km::_vec2(v->x, v->y).length());
    return true;
}

bool vector2d_vMul(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return vectorOp(object, context, line, kind, Op::Mul);
}

bool vector2d_vDiv(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return vectorOp(object, context, line, kind, Op::Div);
}

bool vector2d_vAdd(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return vectorOp(object, context, line, kind, Op::Add);
}

bool vector2d_vSub(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return vectorOp(object, context, line, kind, Op::Sub);
}

bool vector2d_mul(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return scalarOp(object, context, line, kind, Op::Mul);
}

bool vector2d_div(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return scalarOp(object, context, line, kind, Op::Div);
}

bool pt2d_distanceTo(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(pt2D)", {"pt2d&"}, answer))
        return answer;
    auto* point = object ? dynamic_cast<CScriptVarPt2d*>(object->getReferencedVar()) : nullptr;
    CScriptValue* other = ScriptArgVariable(line, 0);
    if (!point || !other)
        return false;
    const float dx = static_cast<float>(Pt2dX(other->getValue()) - Pt2dX(point->getValue()));
    const float dy = static_cast<float>(Pt2dY(other->getValue()) - Pt2dY(point->getValue()));
    line->setResultLong(static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)));
    return true;
}
