// Fuzz target: the saved forms of the game's one-record script values ("object", "vector2d",
// "pt2d", "pathobject", "probeobject", "price") as a saved game hands them back; the first byte picks the class. A load either restores
// a value that saves to the bytes it read (the handle's two padding bytes written as zero, the
// follow flag as 0 or 1), or fails and leaves the value as it was.
#include "FuzzTarget.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarPathProbe.h"
#include "gamescript/ScriptVarPrice.h"
#include "gamescript/ScriptVarVector2d.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <vector>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

enum Kind : uint8_t { OBJECT, VECTOR2D, PT2D, PATHOBJECT, PROBEOBJECT, PRICE, KINDS };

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
    default:
        Check<CScriptVarPt2d>(
            data, size, [](CScriptVarPt2d& v) { v.setValue(0x00010002); }, [](std::vector<uint8_t>&) {});
        break;
    }
    return 0;
}
