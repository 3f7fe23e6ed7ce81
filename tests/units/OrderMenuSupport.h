// What the order menu tests share: the selection as the menu reads it, the order items cell of a
// type, and the request handler number their complex type carries.
#pragma once
#include "control/Selection.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "services/GameData.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace unittest {

constexpr int32_t kRequestHandler = 7;

class SelectionList : public km::SelectionServices
{
public:
    km::CTrackedObject* getSelected(int32_t position) override { return km::GetSelectionList()->getAt(position); }
    const km::CItemDb* getItemDb() override { return &g_ItemDb; }
};

// An order items cell: value and kind of each item, the other two fields 0.
inline std::vector<int32_t> Items(std::initializer_list<std::pair<int16_t, int16_t>> valueKind)
{
    std::vector<int32_t> cell;
    for (auto [value, kind] : valueKind)
        cell.insert(cell.end(), {value, 0, kind, 0});
    return cell;
}

} // namespace unittest
