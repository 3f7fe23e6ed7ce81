// The script class "puregfxlist": one word naming an image list by its graphics resource number
// (what gfxresource::getgfx answers), 0 for none. No context registers the class, so the fixed
// class order stays as it is; the draw functions that take it are checked against it all the same.
#pragma once
#include "gamescript/GameScriptValue.h"

#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptNumbers.h"

class CGfxSet;

class CScriptVarPureGfxList : public CScriptValue
{
public:
    const char* getClassName() const override { return "puregfxlist"; }
    int32_t getValue() const override { return m_handle; }
    bool setValue(int32_t value) override
    {
        m_handle = value;
        return true;
    }
    float getFloatValue() const override { return static_cast<float>(m_handle); }
    bool setFloatValue(float value) override { return setValue(ScriptFloatToInt(value)); }
    bool save(km::_datastream& stream) const override
    {
        stream.writeLong(m_handle);
        return true;
    }
    bool load(km::_datastream& stream) override { return stream.readLong(m_handle); }

    // The image list the number names; null for 0, a stale number or another kind of resource.
    CGfxSet* imageList() const;

private:
    int32_t m_handle = 0;
};
