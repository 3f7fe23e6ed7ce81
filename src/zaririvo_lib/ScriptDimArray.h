// The script class "dimarray": a fixed-size block of integers with one, two or three dimensions.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

#include <vector>

// Index 0 of every dimension is never addressed: a dimension of size n offers 1 .. n-1. Indices
// behind the dimension count must be -1. Anything else addresses nothing: reads give 0 and
// writes are dropped.
class CScriptDimArray : public CScriptValue
{
public:
    // The most bytes one array may hold (the saved byte size is a 32-bit number).
    static constexpr int64_t MAX_BYTES = 0x7FFFFFFF;

    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // Registers "init", "getValue", "setValue", "addValue", "zero"; stops at the first refusal.
    static bool registerMembers(CScriptFunctionTable& functions);

    const char* getClassName() const override { return "dimarray"; }
    bool save(km::_datastream& stream) const override;
    // A header whose sizes are refused by init, or element data the stream does not hold, fails
    // the load and leaves the array uninitialised.
    bool load(km::_datastream& stream) override;
    bool assignFrom(CScriptValue* source) override;

    // dims sizes (1 to 3), each above 0, with a product that fits MAX_BYTES; every element 0.
    // Refused sizes raise an error and leave the array uninitialised.
    bool init(int16_t dims, const int32_t* sizes);
    // The indices of a call; unused ones are -1.
    int32_t getElement(int32_t i, int32_t j = -1, int32_t k = -1) const;
    bool setElement(int32_t value, int32_t i, int32_t j = -1, int32_t k = -1);
    bool addElement(int32_t value, int32_t i, int32_t j = -1, int32_t k = -1);
    void zero();
    void clear();
    // Every byte of the block set to the byte value.
    void fill(uint8_t byte);

    int16_t getDimensionCount() const { return m_dims; }
    int32_t getSize(int32_t dimension) const;
    uint32_t getByteSize() const { return static_cast<uint32_t>(m_data.size() * 4); }
    // The whole block, the never-addressed index 0 included: element (x, y) of two dimensions is
    // at x + y x getSize(0).
    int32_t* getData() { return m_data.data(); }
    size_t getElementCount() const { return m_data.size(); }

private:
    // The element position, or -1 when the indices address nothing.
    int64_t position(int32_t i, int32_t j, int32_t k) const;
    static bool checkSizes(int16_t dims, const int32_t* sizes, int64_t& count);

    int16_t m_dims = 0;
    int32_t m_size[3] = {0, 0, 0};
    std::vector<int32_t> m_data;
};
