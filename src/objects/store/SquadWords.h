// The five words that level and AI scripts keep per squad (command-group record): impulse,
// battle zone, state, priority and purpose. They live beside the records and go with them.
#pragma once
#include <array>
#include <cstdint>

namespace km {

struct CCmdGroup;

using SquadWords = std::array<int32_t, 5>;
constexpr int32_t kSquadPriorityDefault = 100;

// The words of a group record (0, 0, 0, 100, 0 until a script writes one); a null record reads
// the same defaults.
SquadWords GetSquadWords(const CCmdGroup* group);
void SetSquadWord(const CCmdGroup* group, int32_t index, int32_t value);
// The record goes away (called where the records are freed).
void ForgetSquadWords(const CCmdGroup* group);
void ForgetAllSquadWords();

} // namespace km
