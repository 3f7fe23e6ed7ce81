// The keyvalue map: its operations and its saved record (count, then key and value pairs).
#include "zaririvo_lib/ScriptKeyValue.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

#include <algorithm>

// Implements a map from integer to integer together with the member functions scripts call on it.
// The pairs live in m_map, while m_sortedKeys caches the keys in ascending order and is valid only
// while m_sorted is set; slot maintains or invalidates it, and sortedKeys rebuilds it when
// getKeyAt or save needs the order. Members exist as callbacks, which check, describe and run a
// call, and except for clear also as direct routines on arguments already read. registerMembers
// ties both forms to one name, so a change to one form has to be made in the other.
CScriptValue* CScriptKeyValue::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptKeyValue;
}

// A missing key reads as 0 and is not inserted, so only has can tell it from a stored 0.
int32_t CScriptKeyValue::get(int32_t key) const
{
    auto it = m_map.find(key);
    return it == m_map.end() ? 0 : it->second;
}

int32_t& CScriptKeyValue::slot(int32_t key)
{
    const auto [it, added] = m_map.try_emplace(key, 0);
    // Overwriting an existing key leaves the key list valid; only a new key can disturb it. After
    // keys 3 and 7, a new 9 is appended, but a new 5 clears m_sorted, and later insertions leave
    // the list alone until sortedKeys rebuilds it.
    if (added && m_sorted) {
        if (m_sortedKeys.empty() || m_sortedKeys.back() < key)
            m_sortedKeys.push_back(key);
        else
            m_sorted = false;
    }
    return it->second;
}

// Fills the cache although the method is const, so even a read may modify the object. The returned
// reference is the cache itself and changes with later insertions.
const std::vector<int32_t>& CScriptKeyValue::sortedKeys() const
{
    if (!m_sorted) {
        m_sortedKeys.clear();
        m_sortedKeys.reserve(m_map.size());
        for (const auto& entry : m_map)
            m_sortedKeys.push_back(entry.first);
        std::sort(m_sortedKeys.begin(), m_sortedKeys.end());
        m_sorted = true;
    }
    return m_sortedKeys;
}

void CScriptKeyValue::add(int32_t key, int32_t value)
{
    int32_t& cell = slot(key);
    // A new key starts from the 0 that slot inserts, so adding 5 to a missing key stores 5.
    cell = ScriptAdd(cell, value);
}

int32_t CScriptKeyValue::getKeyAt(int32_t index) const
{
    // With keys 2, 5 and 9, index 1 gives 5 and index 3 gives 0. As 0 may also be a real key,
    // callers should bound the index by size.
    if (index < 0 || index >= size())
        return 0;
    return sortedKeys()[static_cast<size_t>(index)];
}

bool CScriptKeyValue::assignFrom(CScriptValue* source)
{
    // A source of another class casts to null, and the map keeps its contents.
    auto* other = dynamic_cast<CScriptKeyValue*>(ScriptDesignatedValue(source));
    if (!other)
        return false;
    if (other != this) {
        // The key list and its flag are copied along with the pairs, since the flag describes
        // exactly that list.
        m_map = other->m_map;
        m_sortedKeys = other->m_sortedKeys;
        m_sorted = other->m_sorted;
    }
    return true;
}

bool CScriptKeyValue::save(km::_datastream& stream) const
{
    stream.writeLong(size());
    // Going through the sorted keys makes the record depend on the contents alone, not on
    // insertion order: 5 to 1 and 2 to 7 are written as 2, 2, 7, 5, 1.
    for (const int32_t key : sortedKeys()) {
        stream.writeLong(key);
        stream.writeLong(m_map.at(key));
    }
    return true;
}

bool CScriptKeyValue::load(km::_datastream& stream)
{
    // The old contents go first, so a failed load leaves the map empty or with the pairs read up
    // to the failure.
    clear();
    int32_t count = 0;
    if (!stream.readLong(count))
        return false;
    const int64_t left = static_cast<int64_t>(stream.getCapacity()) - stream.getPos();
    // Each pair takes 8 bytes, so a count of 3 needs 24 left. The product is formed in 64 bits
    // because a count of 536870912 would wrap to 0 in 32 bits and pass.
    if (count < 0 || static_cast<int64_t>(count) * 8 > left) {
        ScriptRaiseError("keyvalue::load; %d entries do not fit the %lld bytes left...", count,
                         static_cast<long long>(left));
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        int32_t value = 0;
        if (!stream.readLong(key) || !stream.readLong(value))
            return false;
        // If a key occurs twice in the record, the later value wins.
        slot(key) = value;
    }
    return true;
}

namespace {

CScriptKeyValue* asMap(CScriptValue* object)
{
    return ScriptValueAs<CScriptKeyValue>(object);
}

bool memberHas(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    // When the prelude returns false it has dealt with the call itself, and answer holds what to
    // return; only after true does the body run the call. The other callbacks follow the same
    // pattern.
    if (!ScriptMemberPrelude(kind, context, line, "(iKey)", {"*"}, answer))
        return answer;
    CScriptKeyValue* map = asMap(object);
    // Without a map the result is 0 and the argument is not evaluated at all.
    line->setResultLong(map && map->has(ScriptArgLong(line, 0)) ? 1 : 0);
    return true;
}

bool memberGet(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iKey)", {"*"}, answer))
        return answer;
    CScriptKeyValue* map = asMap(object);
    line->setResultLong(map ? map->get(ScriptArgLong(line, 0)) : 0);
    return true;
}

// set and add read the value first, then the key.
bool memberSet(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iKey,iVal)", {"*,*"}, answer))
        return answer;
    if (CScriptKeyValue* map = asMap(object)) {
        // Kept in a local of its own because C++ leaves the order of evaluating function arguments
        // open, and script arguments may contain calls whose effects show the order.
        const int32_t value = ScriptArgLong(line, 1);
        map->set(ScriptArgLong(line, 0), value);
    }
    return true;
}

bool memberAdd(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iKey,iVal)", {"*,*"}, answer))
        return answer;
    if (CScriptKeyValue* map = asMap(object)) {
        const int32_t value = ScriptArgLong(line, 1);
        map->add(ScriptArgLong(line, 0), value);
    }
    return true;
}

bool memberClear(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    if (CScriptKeyValue* map = asMap(object))
        map->clear();
    return true;
}

bool memberSize(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptKeyValue* map = asMap(object);
    line->setResultLong(map ? map->size() : 0);
    return true;
}

bool memberGetKeyAt(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iIndex)", {"*"}, answer))
        return answer;
    CScriptKeyValue* map = asMap(object);
    line->setResultLong(map ? map->getKeyAt(ScriptArgLong(line, 0)) : 0);
    return true;
}

// The same members run directly by compiled calls, the arguments in the order read (set and add:
// the value, then the key).
bool takesMap(CScriptValue* object)
{
    return asMap(object) != nullptr;
}

// An unchecked cast: the object must really be a CScriptKeyValue.
CScriptKeyValue* mapOf(CScriptValue* object)
{
    return static_cast<CScriptKeyValue*>(object);
}

int32_t directHas(CScriptValue* object, const uint32_t* args, int32_t)
{
    return mapOf(object)->has(static_cast<int32_t>(args[0])) ? 1 : 0;
}

int32_t directGet(CScriptValue* object, const uint32_t* args, int32_t)
{
    return mapOf(object)->get(static_cast<int32_t>(args[0]));
}

int32_t directSet(CScriptValue* object, const uint32_t* args, int32_t)
{
    // The arguments arrive in reading order, so args[0] is the value and args[1] the key: storing
    // 9 under key 4 arrives as 9, 4.
    mapOf(object)->set(static_cast<int32_t>(args[1]), static_cast<int32_t>(args[0]));
    return 0;
}

int32_t directAdd(CScriptValue* object, const uint32_t* args, int32_t)
{
    mapOf(object)->add(static_cast<int32_t>(args[1]), static_cast<int32_t>(args[0]));
    return 0;
}

int32_t directSize(CScriptValue* object, const uint32_t*, int32_t)
{
    return mapOf(object)->size();
}

int32_t directGetKeyAt(CScriptValue* object, const uint32_t* args, int32_t)
{
    return mapOf(object)->getKeyAt(static_cast<int32_t>(args[0]));
}

// The mask 0b10 has bit 1 set, so exactly one argument is taken.
constexpr CScriptIntMember kHas{takesMap, &typeid(CScriptKeyValue), directHas, 0b10, 0};
constexpr CScriptIntMember kGet{takesMap, &typeid(CScriptKeyValue), directGet, 0b10, 0};
// Bit 2 stands for two arguments, and the final 1 starts the reading at argument 1, the value,
// before argument 0, the key, as memberSet does.
constexpr CScriptIntMember kSet{takesMap, &typeid(CScriptKeyValue), directSet, 0b100, 1};
constexpr CScriptIntMember kAdd{takesMap, &typeid(CScriptKeyValue), directAdd, 0b100, 1};
// Bit 0 means a call without arguments.
constexpr CScriptIntMember kSize{takesMap, &typeid(CScriptKeyValue), directSize, 0b1, 0};
constexpr CScriptIntMember kGetKeyAt{takesMap, &typeid(CScriptKeyValue), directGetKeyAt, 0b10, 0};

} // namespace

bool CScriptKeyValue::registerMembers(CScriptFunctionTable& functions)
{
    CScriptKeyValue prototype;
    // Taken before the members are added, so that the marking below starts at the first of them
    // and leaves earlier functions as they are.
    const int32_t first = functions.getCount();
    if (!ScriptAddMembers(functions, prototype,
                          {{"has", memberHas, &kHas},
                           {"get", memberGet, &kGet},
                           {"set", memberSet, &kSet},
                           {"add", memberAdd, &kAdd},
                           {"clear", memberClear},
                           {"size", memberSize, &kSize},
                           {"getKeyAt", memberGetKeyAt, &kGetKeyAt}}))
        return false;
    // Each member only works on the map and its arguments.
    functions.markInLineLoop(first);
    return true;
}
