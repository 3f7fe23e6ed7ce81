// Deterministic damage for the robustness tests: truncations, bit flips, special bytes and huge or negative
// fields.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// splitmix64: the same sequence on every machine, seeded by the test, never by the clock.
class MutationRandom
{
public:
    explicit MutationRandom(uint64_t seed) : m_state(seed) {}

    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n; 0 for n = 0.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
    template <class T> const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

private:
    uint64_t m_state;
};

// A field of the valid input whose value the plan replaces by extreme ones (a length, a count, an
// offset, an index): width 1, 2 or 4 bytes, little-endian.
struct MutationField
{
    size_t offset;
    int width;
};

struct MutationPlan
{
    uint64_t seed = 1;
    // Random mutants, each with one to four edits.
    int count = 2000;
    // Inputs up to this size are cut at every length; longer ones at `truncations` sampled lengths.
    size_t truncateAllUpTo = 1024;
    int truncations = 300;
    std::vector<MutationField> fields;
    // More values every field takes in turn, such as the positions of other records: a link set to
    // one of them makes loops and wrong parents instead of plain garbage.
    std::vector<uint32_t> fieldValues;
};

struct Mutant
{
    std::string what; // how it was made, for failure messages
    std::vector<uint8_t> bytes;
};

namespace mutation_detail {

inline const uint8_t kSpecialBytes[] = {0x00, 0xFF, 0x7F, 0x80};
inline const uint32_t kSpecialWords[] = {0x00000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00007FFFu,
                                         0x00008000u, 0x0000FFFFu, 0x7FFF0000u, 0x00000001u, 0xFFFFFFFEu};

inline void put(std::vector<uint8_t>& bytes, size_t offset, int width, uint32_t value)
{
    for (int i = 0; i < width && offset + static_cast<size_t>(i) < bytes.size(); ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t get(const std::vector<uint8_t>& bytes, size_t offset, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width && offset + static_cast<size_t>(i) < bytes.size(); ++i)
        value |= static_cast<uint32_t>(bytes[offset + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

// One random edit; appends its description.
inline void edit(std::vector<uint8_t>& bytes, MutationRandom& random, std::string& what)
{
    char note[96];
    const size_t size = bytes.size();
    switch (random.below(size == 0 ? 1 : 8)) {
    case 0: { // inserted bytes: shifts everything behind them
        const size_t at = random.below(size + 1);
        const size_t n = 1 + random.below(8);
        std::vector<uint8_t> extra(n);
        for (uint8_t& b : extra)
            b = random.chance(50) ? kSpecialBytes[random.below(4)] : static_cast<uint8_t>(random.next());
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
        std::snprintf(note, sizeof note, "insert %zu@%zu ", n, at);
        break;
    }
    case 1: { // bit flip
        const size_t at = random.below(size);
        const int bit = static_cast<int>(random.below(8));
        bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u << bit));
        std::snprintf(note, sizeof note, "flip %zu.%d ", at, bit);
        break;
    }
    case 2:
    case 3: { // special byte
        const size_t at = random.below(size);
        bytes[at] = kSpecialBytes[random.below(4)];
        std::snprintf(note, sizeof note, "byte %zu=%02X ", at, bytes[at]);
        break;
    }
    case 4:
    case 5: { // a 16- or 32-bit field set to an extreme value
        const size_t at = random.below(size);
        const int width = random.chance(50) ? 2 : 4;
        const uint32_t value = kSpecialWords[random.below(std::size(kSpecialWords))];
        put(bytes, at, width, value);
        std::snprintf(note, sizeof note, "word%d %zu=%08X ", width * 8, at, value);
        break;
    }
    case 6: { // a removed range
        const size_t at = random.below(size);
        const size_t n = std::min(size - at, 1 + random.below(16));
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        std::snprintf(note, sizeof note, "erase %zu@%zu ", n, at);
        break;
    }
    default: { // a repeated range
        const size_t at = random.below(size);
        const size_t n = std::min(size - at, 1 + random.below(64));
        const std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
        std::snprintf(note, sizeof note, "repeat %zu@%zu ", n, at);
        break;
    }
    }
    what += note;
}

} // namespace mutation_detail

// Calls fn(const Mutant&) for every mutant of the plan, in a fixed order: truncations, extreme values
// in the named fields, then random edits. Each mutant's bytes are a block of exactly its size, so
// the sanitizer sees every read past its end. KM_MUTANT_TRACE=1 prints each mutant before it runs;
// KM_MUTANT_SCALE=n runs n times as many random mutants for a longer search by hand.
template <class Fn> void ForEachMutant(const std::vector<uint8_t>& valid, const MutationPlan& plan, Fn fn)
{
    using namespace mutation_detail;
    const bool trace = std::getenv("KM_MUTANT_TRACE") != nullptr;
    const char* scaleText = std::getenv("KM_MUTANT_SCALE");
    const int scale = scaleText ? std::max(1, std::atoi(scaleText)) : 1;
    int index = 0;
    auto run = [&](std::string what, const std::vector<uint8_t>& bytes) {
        Mutant m{std::move(what), std::vector<uint8_t>(bytes.begin(), bytes.end())};
        if (trace)
            std::fprintf(stderr, "mutant %d: %s\n", index, m.what.c_str());
        ++index;
        fn(static_cast<const Mutant&>(m));
    };
    MutationRandom random(plan.seed);

    const size_t size = valid.size();
    std::vector<size_t> cuts;
    if (size <= plan.truncateAllUpTo) {
        for (size_t n = 0; n < size; ++n)
            cuts.push_back(n);
    } else {
        for (int i = 0; i < plan.truncations; ++i)
            cuts.push_back(random.below(size));
    }
    for (size_t n : cuts)
        run("truncate " + std::to_string(n),
            std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n)));

    for (const MutationField& field : plan.fields) {
        const uint32_t own = get(valid, field.offset, field.width);
        const uint32_t values[] = {0u,
                                   0xFFFFFFFFu,
                                   0x7FFFFFFFu,
                                   0x80000000u,
                                   0x7FFFu,
                                   0x8000u,
                                   0xFFFFu,
                                   0x7Fu,
                                   0x80u,
                                   own + 1,
                                   own - 1,
                                   own * 2 + 1,
                                   static_cast<uint32_t>(size)};
        std::vector<uint32_t> all(std::begin(values), std::end(values));
        all.insert(all.end(), plan.fieldValues.begin(), plan.fieldValues.end());
        for (uint32_t value : all) {
            std::vector<uint8_t> bytes = valid;
            put(bytes, field.offset, field.width, value);
            run("field " + std::to_string(field.offset) + "=" + std::to_string(value), bytes);
        }
    }

    for (int i = 0; i < plan.count * scale; ++i) {
        std::vector<uint8_t> bytes = valid;
        std::string what;
        const int edits = 1 + static_cast<int>(random.below(4));
        for (int e = 0; e < edits; ++e)
            edit(bytes, random, what);
        run(what, bytes);
    }
}

// Text of random pieces from the vocabulary, about `pieces` of them.
inline std::string RandomText(MutationRandom& random, const std::vector<std::string>& vocabulary,
                              size_t pieces)
{
    std::string text;
    for (size_t i = 0; i < pieces; ++i)
        text += random.pick(vocabulary);
    return text;
}

inline std::vector<uint8_t> BytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::string TextOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file by a new one with the bytes; false when it could not be written whole. The old
// file is removed first: some file systems flush a file truncated and rewritten in place on close,
// which would make thousands of mutants wait for the disk.
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && whole;
}

} // namespace testsupport
