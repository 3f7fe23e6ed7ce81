// The squad words of the command-group records, kept by record until the record is freed.
#include "objects/store/SquadWords.h"

#include <cstddef>
#include <unordered_map>

namespace km {

namespace {

// Keeps five integers per record in a process-wide hash map keyed by the record's address; reads
// add no entry, and a record without one reads these defaults.
constexpr SquadWords kDefaults = {0, 0, 0, kSquadPriorityDefault, 0};

std::unordered_map<const CCmdGroup*, SquadWords>& Words()
{
    static std::unordered_map<const CCmdGroup*, SquadWords> words;
    return words;
}

} // namespace

SquadWords GetSquadWords(const CCmdGroup* group)
{
    const auto it = group ? Words().find(group) : Words().end();
    return it != Words().end() ? it->second : kDefaults;
}

void SetSquadWord(const CCmdGroup* group, int32_t index, int32_t value)
{
    if (!group || index < 0 || index >= static_cast<int32_t>(kDefaults.size()))
        return;
    auto [it, added] = Words().try_emplace(group, kDefaults);
    it->second[static_cast<std::size_t>(index)] = value;
}

void ForgetSquadWords(const CCmdGroup* group)
{
    // The key is a bare address, so an entry left behind would be read by a later record allocated
    // at the same place.
    Words().erase(group);
}

void ForgetAllSquadWords()
{
    Words().clear();
}

} // namespace km
