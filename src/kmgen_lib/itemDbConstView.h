// Reads of item data base cells whose values are fixed, without a virtual call per read.
#pragma once
#include "kmgen_lib/itemDb.h"

#include <cstdint>
#include <typeinfo>

namespace km {

// How a cell reads. Plain numbers and lists of plain numbers of one kind never change while they
// live, so their reads can go straight to the value; any other cell (random, hook, reference, mixed
// list) is read through the cell itself, since it may draw or ask a hook on every read. A view holds
// addresses: keep it only as long as ItemDbEditCount() has not moved.
struct CItemDbConstView
{
    enum Kind : uint8_t { NONE, INT, FLOAT, INT_LIST, FLOAT_LIST, OTHER };

    Kind kind = NONE;
    int16_t count = 0;
    const CItemDbCell* cell = nullptr;
    CItemDbCell* const* places = nullptr;

    static CItemDbConstView of(const CItemDbCell* cell)
    {
        CItemDbConstView v;
        v.cell = cell;
        if (!cell)
            return v;
        const std::type_info& type = typeid(*cell);
        if (type == typeid(CItemDbIntCell) || type == typeid(CItemDbFloatCell)) {
            v.kind = type == typeid(CItemDbIntCell) ? INT : FLOAT;
            v.count = 1;
            return v;
        }
        v.kind = OTHER;
        if (type != typeid(CItemDbListCell))
            return v;
        const auto& places = static_cast<const CItemDbListCell*>(cell)->places();
        bool ints = false, floats = false;
        for (const CItemDbCell* e : places) {
            if (!e)
                continue;
            const std::type_info& t = typeid(*e);
            if (t == typeid(CItemDbIntCell))
                ints = true;
            else if (t == typeid(CItemDbFloatCell))
                floats = true;
            else
                return v;
        }
        if (ints && floats)
            return v;
        v.kind = floats ? FLOAT_LIST : INT_LIST;
        v.count = static_cast<int16_t>(places.size());
        v.places = places.data();
        return v;
    }

    bool fixed() const { return kind != OTHER; }

    // As the cell's own getCount, getInt and getFloat.
    int getCount() const { return kind == OTHER ? cell->getCount() : count; }

    int32_t getInt(int16_t index) const
    {
        switch (kind) {
        case NONE:
            return 0;
        case INT:
            return index == 0 ? static_cast<const CItemDbIntCell*>(cell)->constant() : 0;
        case FLOAT:
            return index == 0 ? TruncToInt(static_cast<const CItemDbFloatCell*>(cell)->constant()) : 0;
        case INT_LIST:
        case FLOAT_LIST: {
            const CItemDbCell* e = place(index);
            if (!e)
                return 0;
            return kind == INT_LIST ? static_cast<const CItemDbIntCell*>(e)->constant()
                                    : TruncToInt(static_cast<const CItemDbFloatCell*>(e)->constant());
        }
        default:
            return cell->getInt(index);
        }
    }

    float getFloat(int16_t index) const
    {
        switch (kind) {
        case NONE:
            return 0.0f;
        case INT:
            return index == 0 ? static_cast<float>(static_cast<const CItemDbIntCell*>(cell)->constant())
                              : 0.0f;
        case FLOAT:
            return index == 0 ? static_cast<const CItemDbFloatCell*>(cell)->constant() : 0.0f;
        case INT_LIST:
        case FLOAT_LIST: {
            const CItemDbCell* e = place(index);
            if (!e)
                return 0.0f;
            return kind == INT_LIST ? static_cast<float>(static_cast<const CItemDbIntCell*>(e)->constant())
                                    : static_cast<const CItemDbFloatCell*>(e)->constant();
        }
        default:
            return cell->getFloat(index);
        }
    }

private:
    const CItemDbCell* place(int16_t index) const
    {
        return static_cast<uint16_t>(index) < static_cast<uint16_t>(count)
                   ? places[static_cast<uint16_t>(index)]
                   : nullptr;
    }
};

} // namespace km
