// Name tables: pairs of names and integer values, looked up in both directions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace km {

class _enumTable
{
public:
    // Wide enough for a routine reference: tables of handler names store one per entry.
    using Value = intptr_t;

    _enumTable() = default;
    // A table built by a static initialiser: (name, value) pairs ended by a null name.
    template <class V, class... Rest> _enumTable(const char* firstName, V firstValue, Rest... rest)
    {
        construct(firstName, firstValue, rest...);
    }
    virtual ~_enumTable() = default;

    _enumTable(const _enumTable&) = delete;
    _enumTable& operator=(const _enumTable&) = delete;

    // The first pair is always added; later pairs up to the null name that ends the list.
    template <class V, class... Rest> void construct(const char* firstName, V firstValue, Rest... rest)
    {
        add(firstName, toValue(firstValue));
        addUntilNullName(rest...);
    }

    // A null name gives an entry that no text matches.
    void add(const char* name, Value value);

    // Null when no entry holds the value.
    const char* getName(Value value) const;
    // -1 when no entry has the name (a stored -1 looks the same: use findName to tell them apart).
    Value getValue(const char* text, bool ignoreCase) const;
    int findName(const char* text, bool ignoreCase) const;
    int findValue(Value value) const;

    int getCount() const { return static_cast<int>(entries.size()); }
    Value getEntryValue(int index) const { return entries[index].value; }
    const char* getEntryName(int index) const { return entries[index].name.get(); }

private:
    struct Entry
    {
        Value value;
        std::unique_ptr<char[]> name;
    };

    template <class V> static Value toValue(V value)
    {
        if constexpr (std::is_pointer_v<V>)
            return reinterpret_cast<Value>(value);
        else
            return static_cast<Value>(value);
    }

    void addUntilNullName() {}
    void addUntilNullName(std::nullptr_t) {}
    template <class V, class... Rest> void addUntilNullName(const char* name, V value, Rest... rest)
    {
        if (!name)
            return;
        add(name, toValue(value));
        addUntilNullName(rest...);
    }

    std::vector<Entry> entries;
};

} // namespace km
