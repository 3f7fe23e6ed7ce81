// Fuzz target: the saved forms of the game's one-record script values ("object", "vector2d",
// "pt2d", "pathobject", "probeobject", "price", "olss", "need", "combatzone", "objectsector", "saveable", "illo") as a saved game hands
// them back; the first byte picks the class. A load either restores
// a value that saves to the bytes it read (the handle's two padding bytes written as zero, the
// follow flag as 0 or 1), or fails and leaves the value as it was.
#include "FuzzTarget.h"
#include "gamescript/ScriptVarAiRecords.h"
#include "gamescript/ScriptVarIllo.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarObjectSector.h"
#include "gamescript/ScriptVarOlss.h"
#include "gamescript/ScriptVarSaveable.h"
#include "gamescript/ScriptVarPathProbe.h"
#include "gamescript/ScriptVarPrice.h"
#include "gamescript/ScriptVarVector2d.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

enum Kind : uint8_t { OBJECT, VECTOR2D, PT2D, PATHOBJECT, PROBEOBJECT, PRICE, OLSS, NEED, COMBATZONE, OBJECTSECTOR, SAVEABLE, ILLO, KINDS };

// A stored handle as a save writes it again: the padding zero, and a number outside the main pool
// (which loads as no object) as the empty handle.
void NormaliseHandle(std::vector<uint8_t>& bytes)
{
    KM_FUZZ_CHECK(bytes.size() >= km::CObjHandle::kStoredSize);
    bytes[2] = bytes[3] = 0;
    const int16_t number = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    if (number < -1 || number >= km::kMainObjects) {
        const uint8_t none[km::CObjHandle::kStoredSize] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        std::memcpy(bytes.data(), none, sizeof none);
    }
}

// The padding of every stored handle in the bytes from first on, count handles one after another.
void NormaliseHandles(std::vector<uint8_t>& bytes, size_t first, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const size_t at = first + i * km::CObjHandle::kStoredSize;
        KM_FUZZ_CHECK(at + km::CObjHandle::kStoredSize <= bytes.size());
        std::vector<uint8_t> one(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + km::CObjHandle::kStoredSize));
        NormaliseHandle(one);
        std::copy(one.begin(), one.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

int32_t ReadInt(const std::vector<uint8_t>& bytes, size_t at)
{
    KM_FUZZ_CHECK(at + 4 <= bytes.size());
    return static_cast<int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                (static_cast<uint32_t>(bytes[at + 3]) << 24));
}

// An object list's record is 64 KiB: the input's last four bytes are its count and the bytes
// before them its first slots (a leading odd byte hands the input over as it is, a short record).
std::vector<uint8_t> OlssRecord(const uint8_t* data, size_t size)
{
    if (size == 0 || (data[0] & 1) != 0)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> record(CScriptVarOLSS::kSavedSize);
    const size_t slots = size > 5 ? std::min(size - 5, record.size() - 4) : 0;
    std::copy(data + 1, data + 1 + slots, record.begin());
    for (size_t k = 0; k < 4 && size >= 4; ++k)
        record[record.size() - 4 + k] = data[size - 4 + k];
    return record;
}

template <class Value> std::vector<uint8_t> Saved(const Value& value)
{
    km::_datastream out(64);
    KM_FUZZ_CHECK(value.save(out));
    return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.getPos());
}

// Loads the record into a value that held something else; checks what a load promises. expected
// turns the bytes read into the bytes a save writes.
template <class Value, class Prepare, class Normalise>
void Check(const uint8_t* data, size_t size, Prepare prepare, Normalise normalise)
{
    Value value;
    prepare(value);
    const std::vector<uint8_t> before = Saved(value);
    km::_datastream in(data, static_cast<int32_t>(size));
    if (!value.load(in)) {
        KM_FUZZ_CHECK(Saved(value) == before);
        return;
    }
    const auto read = static_cast<size_t>(in.getPos());
    KM_FUZZ_CHECK(read <= size);
    std::vector<uint8_t> expected(data, data + read);
    normalise(expected);
    KM_FUZZ_CHECK(Saved(value) == expected);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    auto add = [&seeds](Kind kind, const std::vector<uint8_t>& saved) {
        std::string seed(1, static_cast<char>(kind));
        seed.append(reinterpret_cast<const char*>(saved.data()), saved.size());
        seeds.push_back(seed);
    };
    CScriptVarObject object;
    add(OBJECT, Saved(object));
    object.hObject.sObjNr = 8191;
    object.hObject.uid = 0x12345678u;
    object.bPointToLeader = true;
    add(OBJECT, Saved(object));
    CScriptVarVector2d vector;
    vector.x = 1.5f;
    vector.y = -2.0f;
    add(VECTOR2D, Saved(vector));
    CScriptVarPt2d point;
    point.setValue(PackPt2d(100, -20));
    add(PT2D, Saved(point));
    CScriptVarPathObject path;
    path.hObject.sObjNr = 12;
    path.hObject.uid = 99;
    add(PATHOBJECT, Saved(path));
    CScriptVarProbeObject probe;
    probe.hObject.sObjNr = 40;
    probe.fValue = 12.5f;
    probe.sBestOpsId = 7001;
    probe.sBestGroup = 13;
    add(PROBEOBJECT, Saved(probe));
    CScriptVarPrice price;
    price.price.amounts[0] = 100.0f;
    add(PRICE, Saved(price));
    // An object list as its compact input: a leading even byte, two slots, the count.
    add(OLSS, {0, 3, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    CScriptVarNeed need;
    need.numbers[0] = 4;
    need.oFactory.sObjNr = 30;
    need.retObjects.resize(2);
    need.retObjects[1].sObjNr = 8191;
    need.units = {13, 328};
    add(NEED, Saved(need));
    CScriptVarCombatZone zone;
    zone.vfrontDx = 0.5f;
    zone.numbers[2] = 400;
    add(COMBATZONE, Saved(zone));
    add(OBJECTSECTOR, {2, 0, 0, 0, 5, 0, 0, 0, 3, 0});
    CScriptVarSaveable saveable;
    saveable.lValue = 12;
    add(SAVEABLE, Saved(saveable));
    CScriptVarIllo illo;
    illo.setMemberValue(0, 40);
    illo.setMemberValue(10, 1);
    add(ILLO, Saved(illo));
    const std::vector<uint8_t> unnamed = Saved(illo);
    // Without the empty path and the extents flag.
    std::vector<uint8_t> named(unnamed.begin(), unnamed.begin() + 34);
    for (uint8_t b : std::initializer_list<uint8_t>{7, 0, 'p', 'i', 'c', '.', 't', 'g', 'a', 1})
        named.push_back(b);
    add(ILLO, named);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 12))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    const uint8_t kind = data[0] % KINDS;
    ++data;
    --size;
    switch (kind) {
    case OBJECT:
        Check<CScriptVarObject>(
            data, size,
            [](CScriptVarObject& v) {
                v.hObject.sObjNr = 5;
                v.hObject.uid = 77;
                v.bPointToLeader = true;
            },
            [](std::vector<uint8_t>& bytes) {
                KM_FUZZ_CHECK(bytes.size() == km::CObjHandle::kStoredSize + 1);
                bytes[2] = bytes[3] = 0;
                bytes[8] = bytes[8] ? 1 : 0;
            });
        break;
    case VECTOR2D:
        Check<CScriptVarVector2d>(
            data, size,
            [](CScriptVarVector2d& v) {
                v.x = 3.0f;
                v.y = 4.0f;
            },
            [](std::vector<uint8_t>&) {});
        break;
    case PATHOBJECT:
        Check<CScriptVarPathObject>(
            data, size,
            [](CScriptVarPathObject& v) {
                v.hObject.sObjNr = 5;
                v.hObject.uid = 77;
            },
            [](std::vector<uint8_t>& bytes) {
                KM_FUZZ_CHECK(bytes.size() == km::CObjHandle::kStoredSize);
                NormaliseHandle(bytes);
            });
        break;
    case PROBEOBJECT:
        Check<CScriptVarProbeObject>(
            data, size,
            [](CScriptVarProbeObject& v) {
                v.hObject.sObjNr = 5;
                v.fValue = 1.0f;
                v.sBestGroup = 3;
            },
            [](std::vector<uint8_t>& bytes) {
                KM_FUZZ_CHECK(bytes.size() == km::CObjHandle::kStoredSize + 10);
                NormaliseHandle(bytes);
            });
        break;
    case PRICE:
        Check<CScriptVarPrice>(
            data, size, [](CScriptVarPrice& v) { v.price.amounts[1] = 5.0f; }, [](std::vector<uint8_t>&) {});
        break;
    case OLSS: {
        const std::vector<uint8_t> record = OlssRecord(data, size);
        Check<CScriptVarOLSS>(
            record.data(), record.size(),
            [](CScriptVarOLSS& v) {
                km::CObjHandle h;
                h.sObjNr = 5;
                h.uid = 77;
                v.add(h);
            },
            [](std::vector<uint8_t>& bytes) {
                KM_FUZZ_CHECK(bytes.size() == CScriptVarOLSS::kSavedSize);
                const int32_t count = ReadInt(bytes, bytes.size() - 4);
                KM_FUZZ_CHECK(count >= 0 && count <= CScriptVarOLSS::kSlots);
                NormaliseHandles(bytes, 0, static_cast<size_t>(count));
                // Slots beyond the count are saved as no object.
                const uint8_t none[km::CObjHandle::kStoredSize] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
                for (size_t i = static_cast<size_t>(count); i < static_cast<size_t>(CScriptVarOLSS::kSlots); ++i)
                    std::copy(none, none + sizeof none, bytes.begin() + static_cast<std::ptrdiff_t>(i * sizeof none));
            });
        break;
    }
    case NEED:
        Check<CScriptVarNeed>(
            data, size,
            [](CScriptVarNeed& v) {
                v.numbers[9] = 3;
                v.units = {1};
            },
            [](std::vector<uint8_t>& bytes) {
                NormaliseHandles(bytes, 40, 1);
                const auto returned = static_cast<size_t>(ReadInt(bytes, 48));
                NormaliseHandles(bytes, 52, returned);
            });
        break;
    case OBJECTSECTOR:
        // Without sector grids no cell exists: every record loads as none.
        Check<CScriptVarObjectSector>(
            data, size, [](CScriptVarObjectSector&) {},
            [](std::vector<uint8_t>& bytes) {
                KM_FUZZ_CHECK(bytes.size() == 10);
                std::fill(bytes.begin(), bytes.end(), 0xFF);
            });
        break;
    case SAVEABLE:
        Check<CScriptVarSaveable>(
            data, size, [](CScriptVarSaveable& v) { v.lValue = 3; }, [](std::vector<uint8_t>&) {});
        break;
    case ILLO:
        // The two flags and the extents byte are written back as 0 or 1.
        Check<CScriptVarIllo>(
            data, size, [](CScriptVarIllo& v) { v.setMemberValue(7, 3); },
            [](std::vector<uint8_t>& bytes) {
                KM_FUZZ_CHECK(bytes.size() >= 37);
                for (size_t at : {size_t{28}, size_t{29}, bytes.size() - 1})
                    bytes[at] = bytes[at] ? 1 : 0;
            });
        break;
    case COMBATZONE:
        Check<CScriptVarCombatZone>(
            data, size, [](CScriptVarCombatZone& v) { v.numbers[0] = 8; }, [](std::vector<uint8_t>&) {});
        break;
    default:
        Check<CScriptVarPt2d>(
            data, size, [](CScriptVarPt2d& v) { v.setValue(0x00010002); }, [](std::vector<uint8_t>&) {});
        break;
    }
    return 0;
}
