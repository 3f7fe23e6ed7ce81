// The script class "price": an amount of the four resources with the resource arithmetic.
#pragma once
#include "gamescript/GameScriptValue.h"
#include "services/Price.h"

class CScriptVarPrice : public CGameScriptCompound<CScriptVarPrice>
{
public:
    static constexpr int32_t kMemberCount = 4;

    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "price"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool setMemberFloatValue(int32_t member, float value) override;
    float getMemberFloatValue(int32_t member) const override;
    // fBlue, fGreen, fYellow, fRed as four floats.
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;
    void copyData(const CScriptVarPrice& other) { price = other.price; }

    // The amount a member (0 fBlue, 1 fGreen, 2 fYellow, 3 fRed) maps onto; null outside.
    float* amount(int32_t member);
    const float* amount(int32_t member) const;

    km::CPrice price;
};

// Member functions of "price", in registration order.
GAME_SCRIPT_CALLBACK(price_set);
GAME_SCRIPT_CALLBACK(price_isGE);
GAME_SCRIPT_CALLBACK(price_add);
GAME_SCRIPT_CALLBACK(price_sub);
GAME_SCRIPT_CALLBACK(price_multiply);
