// "need" and "combatzone": members, copies, the need's lists and the saved forms.
#include "gamescript/ScriptVarAiRecords.h"

#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarObjectArray.h"
#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <algorithm>

using km::_OBJECT;

namespace {

// The need's members by index onto its numbers (member 7 is the factory).
constexpr int32_t kNumberOfMember[CScriptVarNeed::kMemberCount] = {0, 1, 2, 3, 4, 5, 6, -1, 7, 8, 9};

// Never negative, even if the position lies past the capacity, so callers can compare and divide
// the result without a further check.
int32_t BytesLeft(const km::_datastream& stream)
{
    return std::max(0, stream.getCapacity() - stream.getPos());
}

// Reads one handle of fixed stored size and moves the stream on only after the handle has accepted
// the bytes. On failure the position is unchanged.
bool ReadHandle(km::_datastream& stream, km::CObjHandle& out)
{
    if (BytesLeft(stream) < static_cast<int32_t>(km::CObjHandle::kStoredSize))
        return false;
    if (!out.read(stream.getCursor(), km::CObjHandle::kStoredSize))
        return false;
    stream.skip(static_cast<int32_t>(km::CObjHandle::kStoredSize));
    return true;
}

void WriteHandle(km::_datastream& stream, const km::CObjHandle& handle)
{
    uint8_t bytes[km::CObjHandle::kStoredSize];
    handle.write(bytes);
    stream.writeBlock(bytes, sizeof bytes);
}

// A count read from the stream that the bytes left can hold, each element taking size bytes.
bool ReadCount(km::_datastream& stream, int32_t elementSize, int32_t& count)
{
    if (BytesLeft(stream) < 4 || !stream.readLong(count))
        return false;
    // The bytes left are counted again after the count itself was read. With 20 bytes remaining
    // and elements of 4 bytes, 5 passes and 6 fails. This keeps a damaged count from causing a
    // huge allocation in the caller.
    return count >= 0 && count <= BytesLeft(stream) / elementSize;
}

} // namespace

bool CScriptVarNeed::registerMembers(CScriptClassInfo* info)
{
    // A name's place in this list is the member index the accessors receive. The order must agree
    // with kNumberOfMember and kFactoryMember: oFactory stands at index 7, and lParty, at index 8,
    // is kept in numbers[7].
    GameScriptDefineMembers(info, {"lType", "lThreadId", "lPriority", "lStatus", "lPos1_x", "lPos1_y",
                                   "lRadius", "oFactory", "lParty", "lNeedId", "lOrderedUnits"});
    return true;
}

bool CScriptVarNeed::setMemberValue(int32_t member, int32_t value)
{
    if (member < 0 || member >= kMemberCount)
        return false;
    // The factory has to be branched off first, because its entry in the index table is -1 and
    // would point before the array.
    if (member == kFactoryMember)
        oFactory.set(ScriptObjectOf(value));
    else
        numbers[kNumberOfMember[member]] = value;
    return true;
}

int32_t CScriptVarNeed::getMemberValue(int32_t member) const
{
    if (member < 0 || member >= kMemberCount)
        return 0;
    // The factory is looked up through its handle on each read, so the script gets the value for
    // the object that is live now, not the one stored at the time of setting.
    if (member == kFactoryMember)
        return ScriptObjectValue(oFactory.getLiveObject());
    return numbers[kNumberOfMember[member]];
}

void CScriptVarNeed::copyData(const CScriptVarNeed& other)
{
    std::copy(std::begin(other.numbers), std::end(other.numbers), numbers);
    oFactory = other.oFactory;
    retObjects = other.retObjects;
    units = other.units;
}

// The layout is ten numbers, the factory handle, then the two lists, each with its count in front.
// load reads in exactly this order, so a change here needs the same change there.
bool CScriptVarNeed::save(km::_datastream& stream) const
{
    for (int32_t n : numbers)
        stream.writeLong(n);
    WriteHandle(stream, oFactory);
    stream.writeLong(static_cast<int32_t>(retObjects.size()));
    for (const km::CObjHandle& h : retObjects)
        WriteHandle(stream, h);
    stream.writeLong(static_cast<int32_t>(units.size()));
    for (int32_t u : units)
        stream.writeLong(u);
    return true;
}

// Everything is read into locals first and taken over only at the end, so a stream that is cut
// short or holds a bad count leaves the need as it was.
bool CScriptVarNeed::load(km::_datastream& stream)
{
    int32_t read[10] = {};
    if (BytesLeft(stream) < static_cast<int32_t>(sizeof read))
        return false;
    // The single reads need no check of their own, since the 40 bytes for all ten numbers were
    // confirmed above.
    for (int32_t& n : read)
        stream.readLong(n);
    km::CObjHandle factory;
    int32_t count = 0;
    if (!ReadHandle(stream, factory) ||
        !ReadCount(stream, static_cast<int32_t>(km::CObjHandle::kStoredSize), count))
        return false;
    std::vector<km::CObjHandle> handles(static_cast<size_t>(count));
    for (km::CObjHandle& h : handles)
        if (!ReadHandle(stream, h))
            return false;
    if (!ReadCount(stream, 4, count))
        return false;
    std::vector<int32_t> readUnits(static_cast<size_t>(count));
    // ReadCount has already made sure that the stream holds four bytes for each unit.
    for (int32_t& u : readUnits)
        stream.readLong(u);
    std::copy(std::begin(read), std::end(read), numbers);
    oFactory = factory;
    retObjects = std::move(handles);
    units = std::move(readUnits);
    return true;
}

bool CScriptVarCombatZone::registerMembers(CScriptClassInfo* info)
{
    // One flag per member, in the order of the names below; only the two front components are
    // floats.
    static constexpr uint8_t kFloats[kMemberCount] = {1, 1, 0, 0, 0, 0, 0};
    GameScriptDefineMembers(info, {"vfrontDx", "vfrontDy", "x", "y", "radius", "enemyCount", "myCount"},
                            kFloats);
    return true;
}

bool CScriptVarCombatZone::setMemberValue(int32_t member, int32_t value)
{
    // The float members go through the float setter, which stores them directly and never calls
    // back here, so the two setters cannot loop.
    if (member == 0 || member == 1)
        return setMemberFloatValue(member, static_cast<float>(value));
    if (member < 2 || member >= kMemberCount)
        return false;
    // The integer members follow the two floats, so their index is shifted by two: member 4,
    // radius, is numbers[2].
    numbers[member - 2] = value;
    return true;
}

int32_t CScriptVarCombatZone::getMemberValue(int32_t member) const
{
    if (member == 0)
        return ScriptFloatToInt(vfrontDx);
    if (member == 1)
        return ScriptFloatToInt(vfrontDy);
    return member >= 2 && member < kMemberCount ? numbers[member - 2] : 0;
}

// Takes every member, converting for the integer ones; an index outside the range changes nothing
// and gives false.
bool CScriptVarCombatZone::setMemberFloatValue(int32_t member, float value)
{
    if (member == 0)
        vfrontDx = value;
    else if (member == 1)
        vfrontDy = value;
    else if (member >= 2 && member < kMemberCount)
        numbers[member - 2] = ScriptFloatToInt(value);
    else
        return false;
    return true;
}

float CScriptVarCombatZone::getMemberFloatValue(int32_t member) const
{
    if (member == 0)
        return vfrontDx;
    if (member == 1)
        return vfrontDy;
    // Covers the integer members and, through getMemberValue's 0, also gives 0.0 for an index out
    // of range.
    return static_cast<float>(getMemberValue(member));
}

void CScriptVarCombatZone::copyData(const CScriptVarCombatZone& other)
{
    vfrontDx = other.vfrontDx;
    vfrontDy = other.vfrontDy;
    std::copy(std::begin(other.numbers), std::end(other.numbers), numbers);
}

bool CScriptVarCombatZone::save(km::_datastream& stream) const
{
    stream.writeFloat(vfrontDx);
    stream.writeFloat(vfrontDy);
    for (int32_t n : numbers)
        stream.writeLong(n);
    return true;
}

bool CScriptVarCombatZone::load(km::_datastream& stream)
{
    // Two floats and five integers make 28 bytes. They are checked together before the first read
    // because the values go straight into the members; a short stream thus leaves the zone
    // unchanged.
    if (BytesLeft(stream) < 2 * 4 + 5 * 4)
        return false;
    stream.readFloat(vfrontDx);
    stream.readFloat(vfrontDy);
    for (int32_t& n : numbers)
        stream.readLong(n);
    return true;
}

namespace {

// Replaces the whole list; a null array simply empties it. Later changes to the script's array do
// not reach the need, as the values are copied.
int32_t SetUnits(CScriptVarNeed& need, CScriptArray* array)
{
    need.units.clear();
    if (array)
        for (int32_t i = 0; i < array->getCount(); ++i) {
            CScriptValue* element = array->elementAt(i);
            // A missing element is kept as 0, so the following units hold their positions.
            need.units.push_back(element ? element->getValue() : 0);
        }
    return 0;
}

// Overwrites the script's array with the need's units. A null array is left alone, and a unit for
// which no element can be added is skipped.
int32_t GetUnits(CScriptVarNeed& need, CScriptArray* array)
{
    if (!array)
        return 0;
    array->clear();
    for (int32_t unit : need.units)
        if (CScriptValue* element = array->addArrayElement())
            element->setValue(unit);
    return 0;
}

int32_t SetRetObjects(CScriptVarNeed& need, CScriptVarObjectArray* array)
{
    need.retObjects.clear();
    if (array)
        for (int32_t i = 0; i < array->getCount(); ++i) {
            const CScriptVarObject* element = array->elementObject(i);
            // A missing element becomes an empty handle, which keeps the list as long as the
            // array.
            need.retObjects.push_back(element ? element->hObject : km::CObjHandle{});
        }
    return 0;
}

int32_t GetRetObjects(CScriptVarNeed& need, CScriptVarObjectArray* array)
{
    if (!array)
        return 0;
    array->clear();
    // The array creates its own elements, so each is checked for being an object variable before
    // the handle's object is put in it.
    for (const km::CObjHandle& h : need.retObjects)
        if (auto* element = dynamic_cast<CScriptVarObject*>(array->addArrayElement()))
            element->setObject(h.getObject());
    return 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(need_setUnits, SetUnits, "(iArrUnits)", "array.int&")
GAME_SCRIPT_FUNCTION(need_getUnits, GetUnits, "(iArrUnits)", "array.int&")
GAME_SCRIPT_FUNCTION(need_setRetObjects, SetRetObjects, "(oArrUnits)", "array.object&")
GAME_SCRIPT_FUNCTION(need_getRetObjects, GetRetObjects, "(oArrUnits)", "array.object&")
