// The record filter of "array.int": near-object tests over the object model's scratch lists and
// removal of whole records in place.
#include "gamescript/RecordFilter.h"

#include "gamescript/ScriptVarOlss.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/queries/ObjectQueries.h"
#include "zaririvo_lib/ScriptArray.h"

#include <cmath>
#include <optional>

using km::_OBJECT;

namespace {

// How far a remembered object may have moved and still count as at its place.
constexpr int32_t kNearRadius = 64;

bool Holds(km::CObjectList* list, int32_t goid)
{
    for (km::CObjectList::Node* node = list->first(); node; node = node->pNext)
        if (static_cast<const _OBJECT*>(node->pObj)->goid == goid)
            return true;
    return false;
}

// Whether an object carrying the goid stands within the radius of the point, asked of the grid
// cells directly: a record costs no list.
struct NearSearch
{
    int32_t goid;
    bool found = false;

    static void visit(_OBJECT* obj, void* context)
    {
        auto& search = *static_cast<NearSearch*>(context);
        search.found = search.found || obj->goid == search.goid;
    }
};

bool StandsNear(int32_t goid, int32_t x, int32_t y)
{
    NearSearch search{goid};
    km::VisitObjectsInRadius(x, y, kNearRadius, NearSearch::visit, &search);
    return search.found;
}

int32_t Element(CScriptArray& array, int32_t index)
{
    CScriptValue* value = array.elementAt(index);
    return value ? value->getValue() : 0;
}

void RemoveRecord(CScriptArray& array, int32_t start, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        array.deleteArrayElement(start);
}

} // namespace

void FilterRecords(CScriptArray& array, int32_t method, int32_t n, int32_t idField, int32_t xField,
                   int32_t yField, int32_t cx, int32_t cy, int32_t radius)
{
    if (method < 1 || method > 3 || n < 1)
        return;
    for (int32_t field : {idField, xField, yField})
        if (field < 0 || field >= n)
            return;
    // Method 3 collects the circle once.
    std::optional<ScratchObjectList> scratch;
    km::CObjectList* list = nullptr;
    if (method == 3) {
        list = scratch.emplace().get();
        if (!list)
            return;
        km::CollectObjectsInRadius(list, cx, cy, radius);
    }
    for (int32_t start = 0; start + n <= array.getCount();) {
        const int32_t id = Element(array, start + idField);
        const int32_t x = Element(array, start + xField);
        const int32_t y = Element(array, start + yField);
        bool remove = false;
        if (method == 3) {
            const auto dx = static_cast<float>(int64_t{x} - cx);
            const auto dy = static_cast<float>(int64_t{y} - cy);
            remove = std::sqrt(dx * dx + dy * dy) > static_cast<float>(radius) || Holds(list, id);
        } else {
            remove = StandsNear(id, x, y) == (method == 2);
        }
        if (remove)
            RemoveRecord(array, start, n);
        else
            start += n;
    }
}

namespace {

int32_t Filter(CScriptArray& array, int32_t method, int32_t n, int32_t idField, int32_t xField,
               int32_t yField, std::optional<int32_t> cx, std::optional<int32_t> cy,
               std::optional<int32_t> radius)
{
    FilterRecords(array, method, n, idField, xField, yField, cx.value_or(0), cy.value_or(0),
                  radius.value_or(0));
    return 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(intarray_filterRecords, Filter,
                     "(iFilterMethod,iValuesPerRecord,iVal1,iVal2,iVal3,iVal4,iVal5,iVal6)", "*,*,*,*,*",
                     "*,*,*,*,*,*", "*,*,*,*,*,*,*", "*,*,*,*,*,*,*,*")
