// Name tables: linear lookups over a short list of (value, name) entries.
#include "kmgen_lib/_enumTable.h"
#include "platform/TextCase.h"

#include <cstring>

namespace km {

namespace {

bool namesEqual(const char* name, const char* text, bool ignoreCase)
{
    // Entries without a name end here, and so does a null search text; strcmp must not see either.
    if (!name || !text)
        return false;
    if (!ignoreCase)
        return std::strcmp(name, text) == 0;
    return platform::EqualNoCase(name, text);
}

} // namespace

void _enumTable::add(const char* name, Value value)
{
    // The table keeps its own copy of the name, so the caller's text may change or go away
    // afterwards.
    Entry entry{value, nullptr};
    if (name) {
        const size_t n = std::strlen(name) + 1;
        entry.name = std::make_unique<char[]>(n);
        std::memcpy(entry.name.get(), name, n);
    }
    // Growing the vector moves the owning pointers but not the characters, so names handed out
    // earlier stay valid.
    entries.push_back(std::move(entry));
}

const char* _enumTable::getName(Value value) const
{
    const int i = findValue(value);
    // Null can also mean that the entry was found but was added without a name.
    return i < 0 ? nullptr : entries[i].name.get();
}

_enumTable::Value _enumTable::getValue(const char* text, bool ignoreCase) const
{
    const int i = findName(text, ignoreCase);
    return i < 0 ? -1 : entries[i].value;
}

int _enumTable::findName(const char* text, bool ignoreCase) const
{
    // The search runs in the order of adding, so of two equal names the earlier one wins.
    for (size_t i = 0; i < entries.size(); ++i)
        if (namesEqual(entries[i].name.get(), text, ignoreCase))
            return static_cast<int>(i);
    return -1;
}

int _enumTable::findValue(Value value) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == value)
            return static_cast<int>(i);
    return -1;
}

} // namespace km
