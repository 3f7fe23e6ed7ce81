// The script classes "vector2d" (two floats) and "pt2d" (a map point packed into one word).
#pragma once
#include "gamescript/GameScriptValue.h"

#include <cstdint>

// A point as one script number: y in the high, x in the low 16 bits (computed unsigned).
inline int32_t PackPt2d(int32_t x, int32_t y)
{
    // The mask keeps a negative x out of the high half: x = -1, y = 2 gives 0x00020000 |
    // 0x0000FFFF = 0x0002FFFF. Coordinates outside -32768..32767 lose their upper bits.
    return static_cast<int32_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu));
}
inline int32_t Pt2dX(int32_t packed)
{
    // The cast through int16_t restores the sign that the mask in PackPt2d removed: 0xFFFF becomes
    // -1, not 65535.
    return static_cast<int16_t>(static_cast<uint32_t>(packed) & 0xFFFFu);
}
inline int32_t Pt2dY(int32_t packed)
{
    // No mask is needed, as the shift drops x and keeps the sign of y: 0xFFFE0000 gives -2.
    return packed >> 16;
}

class CScriptVarVector2d : public CGameScriptCompound<CScriptVarVector2d>
{
public:
    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "vector2d"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool setMemberFloatValue(int32_t member, float value) override;
    float getMemberFloatValue(int32_t member) const override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    void copyData(const CScriptVarVector2d& other)
    {
        x = other.x;
        y = other.y;
    }

    float x = 0.0f;
    float y = 0.0f;
};

// Unlike vector2d, whose state is two separate floats, this value is itself one number, so
// getValue and setValue carry both coordinates at once in the PackPt2d form.
class CScriptVarPt2d : public CScriptValue
{
public:
    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "pt2d"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    int32_t getValue() const override { return m_packed; }
    // Replaces x and y together. Any 32-bit pattern is a valid point, so nothing is refused; a
    // caller with separate coordinates has to pack them first.
    bool setValue(int32_t value) override
    {
        m_packed = value;
        return true;
    }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

private:
    int32_t m_packed = 0;
};

// Member functions, in registration order.
GAME_SCRIPT_CALLBACK(vector2d_unify);
GAME_SCRIPT_CALLBACK(vector2d_getLength);
GAME_SCRIPT_CALLBACK(vector2d_vMul);
GAME_SCRIPT_CALLBACK(vector2d_vDiv);
GAME_SCRIPT_CALLBACK(vector2d_vAdd);
GAME_SCRIPT_CALLBACK(vector2d_vSub);
GAME_SCRIPT_CALLBACK(vector2d_mul);
GAME_SCRIPT_CALLBACK(vector2d_div);
GAME_SCRIPT_CALLBACK(pt2d_distanceTo);
