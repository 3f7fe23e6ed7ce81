// "price": members onto the resource amounts, the arithmetic and the saved form.
#include "gamescript/ScriptVarPrice.h"

#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptNumbers.h"

// Gives scripts a price as four float members and supplies the functions that set, compare, add,
// subtract and scale it. Member numbers go through amount(), which turns them into the slot the
// price record uses, so the script order need not match the order in the record. Integer reads and
// writes are conversions around the same floats. Saving and loading walk the members in script
// order.
bool CScriptVarPrice::registerMembers(CScriptClassInfo* info)
{
    static constexpr uint8_t kFloats[kMemberCount] = {1, 1, 1, 1};
    GameScriptDefineMembers(info, {"fBlue", "fGreen", "fYellow", "fRed"}, kFloats);
    return true;
}

float* CScriptVarPrice::amount(int32_t member)
{
    // The range test comes first, so PriceSlotOfKind only sees 0 to 3. Loops bounded by
    // kMemberCount may therefore dereference the result without a null test; code taking a number
    // from a script must test it.
    return member >= 0 && member < kMemberCount ? &price.amounts[km::PriceSlotOfKind(member)] : nullptr;
}

const float* CScriptVarPrice::amount(int32_t member) const
{
    return member >= 0 && member < kMemberCount ? &price.amounts[km::PriceSlotOfKind(member)] : nullptr;
}

bool CScriptVarPrice::setMemberValue(int32_t member, int32_t value)
{
    return setMemberFloatValue(member, static_cast<float>(value));
}

int32_t CScriptVarPrice::getMemberValue(int32_t member) const
{
    const float* a = amount(member);
    // An unknown member reads as 0, the same as an empty amount; only the setters report it, by
    // returning false.
    return a ? ScriptFloatToInt(*a) : 0;
}

bool CScriptVarPrice::setMemberFloatValue(int32_t member, float value)
{
    float* a = amount(member);
    if (!a)
        return false;
    *a = value;
    return true;
}

float CScriptVarPrice::getMemberFloatValue(int32_t member) const
{
    const float* a = amount(member);
    return a ? *a : 0.0f;
}

bool CScriptVarPrice::save(km::_datastream& stream) const
{
    for (int32_t m = 0; m < kMemberCount; ++m)
        stream.writeFloat(*amount(m));
    return true;
}

bool CScriptVarPrice::load(km::_datastream& stream)
{
    // All four floats are read aside first. If the stream ends at the third, the two already read
    // are dropped and the price stays as it was.
    float read[kMemberCount] = {};
    for (float& v : read)
        if (!stream.readFloat(v))
            return false;
    for (int32_t m = 0; m < kMemberCount; ++m)
        *amount(m) = read[m];
    return true;
}

namespace {

int32_t Set(CScriptVarPrice& p, int32_t blue, int32_t green, int32_t yellow, int32_t red)
{
    // The parameters are listed in member order, so the array index is the member number that
    // amount() expects.
    const int32_t values[CScriptVarPrice::kMemberCount] = {blue, green, yellow, red};
    for (int32_t m = 0; m < CScriptVarPrice::kMemberCount; ++m)
        *p.amount(m) = static_cast<float>(values[m]);
    return 1;
}

int32_t IsGE(CScriptVarPrice& p, CScriptVarPrice* other)
{
    return other && p.price.isGE(other->price) ? 1 : 0;
}

int32_t Add(CScriptVarPrice& p, CScriptVarPrice* other)
{
    // Without another price nothing changes, and the script gets 0 either way.
    if (other)
        p.price.add(other->price);
    return 0;
}

int32_t Sub(CScriptVarPrice& p, CScriptVarPrice* other)
{
    if (other)
        p.price.sub(other->price);
    return 0;
}

int32_t Multiply(CScriptVarPrice& p, float factor)
{
    // multiply() hands back a new price instead of changing this one, so the result has to be
    // assigned.
    p.price = p.price.multiply(factor);
    return 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(price_set, Set, "(iBlue, iGreen, iYellow, iRed)", "*,*,*,*")
GAME_SCRIPT_FUNCTION(price_isGE, IsGE, "(price)", "price&")
GAME_SCRIPT_FUNCTION(price_add, Add, "(price)", "price&")
GAME_SCRIPT_FUNCTION(price_sub, Sub, "(price)", "price&")
// multiply and mul are one routine under two names.
GAME_SCRIPT_FUNCTION(price_multiply, Multiply, "(fFactor)", "value")
