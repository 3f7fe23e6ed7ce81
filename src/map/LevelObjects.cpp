// The level object file: placement records, type mapping by name, 3D shapes with their vertices.
#include "map/LevelObjects.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/StrDupMem.h"
#include "map/3DShapeGrid.h"
#include "map/Level.h"
#include "map/MapHooks.h"
#include "gfx/NamedRef.h"
#include "platform/TextCase.h"
#include "services/GameData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace km {

// Reads and writes the level object file, a tree of named chunks, and finds placements by opsid.
// Record tables describe the stored layouts once, for reading and writing alike. Loading fills the
// placement table, then translates the stored type numbers by name, then builds the shapes; the
// readers put the chunk position back so that the next search starts at the same level. Writing
// goes to a temporary file that replaces the target at the end. Lookups share one cached index,
// which has to be forgotten when a table is loaded or cleared.
OpsTable gOpsTable;

namespace {

// The stored name slot is 32 bits wide and cannot hold a pointer, so it just tells whether there
// is a name: 1 or 0. The text itself goes into the "[name]" sub-chunk.
uint32_t NameSlot(char* name)
{
    return name ? 1u : 0u;
}
// Reading gives null whatever the slot holds; ReadObjectChunk sets the name afterwards from the
// sub-chunk.
char* NoName(uint32_t)
{
    return nullptr;
}

// The order of the fields is the order of the bytes in the file. The two parameter slots are
// written as zero, since the parameters have sub-chunks of their own.
constexpr auto kOpsRecord = rec::record<_OPSRECORD>(
    "ops record", rec::field("group", &_OPSRECORD::sGroup), rec::field("party", &_OPSRECORD::sParty),
    rec::field("x", &_OPSRECORD::sX), rec::field("y", &_OPSRECORD::sY), rec::field("opsid", &_OPSRECORD::sOpsId),
    rec::field("parent", &_OPSRECORD::sParent), rec::field("flags", &_OPSRECORD::ulFlags),
    rec::field("value", &_OPSRECORD::sValue), rec::field("direction", &_OPSRECORD::usDirection),
    rec::field("type", &_OPSRECORD::typeArea), rec::field("reserved", &_OPSRECORD::ulReserved),
    rec::converted<uint32_t>("name", &_OPSRECORD::pName, NameSlot, NoName), rec::constant<uint32_t>("param1", 0),
    rec::constant<uint32_t>("param2", 0));
// Stops the build when a changed member type would shift the stored layout.
static_assert(kOpsRecord.size == kOpsRecordSize);

using S = C3DShapeGrid;
constexpr auto kShapeV0 = rec::record<S>(
    "shape v0", rec::field("x", &S::sX), rec::field("y", &S::sY), rec::field("order", &S::sOrder),
    rec::field("texWidth", &S::fTexWidth), rec::field("texHeight", &S::fTexHeight),
    rec::field("scroll1U", &S::fScroll1U), rec::field("scroll1V", &S::fScroll1V),
    rec::field("drawMode", &S::sDrawMode), rec::field("texture", &S::sTexture), rec::field("mapping", &S::sMapping),
    rec::field("gridWidth", &S::sGridWidth), rec::field("gridHeight", &S::sGridHeight),
    rec::field("gridColumns", &S::sGridColumns), rec::field("gridRows", &S::sGridRows));
static_assert(kShapeV0.size == 36);

// Not version 0 with a tail: the six added values sit in the middle, so drawMode moves from byte
// 22 to byte 46 and the layout needs its own table.
constexpr auto kShapeV1 = rec::record<S>(
    "shape v1", rec::field("x", &S::sX), rec::field("y", &S::sY), rec::field("order", &S::sOrder),
    rec::field("texWidth", &S::fTexWidth), rec::field("texHeight", &S::fTexHeight),
    rec::field("scroll1U", &S::fScroll1U), rec::field("scroll1V", &S::fScroll1V),
    rec::field("scroll1Period", &S::fScroll1Period), rec::field("scroll1Kind", &S::fScroll1Kind),
    rec::field("scroll2U", &S::fScroll2U), rec::field("scroll2V", &S::fScroll2V),
    rec::field("scroll2Period", &S::fScroll2Period), rec::field("scroll2Kind", &S::fScroll2Kind),
    rec::field("drawMode", &S::sDrawMode), rec::field("texture", &S::sTexture), rec::field("mapping", &S::sMapping),
    rec::field("gridWidth", &S::sGridWidth), rec::field("gridHeight", &S::sGridHeight),
    rec::field("gridColumns", &S::sGridColumns), rec::field("gridRows", &S::sGridRows));
static_assert(kShapeV1.size == 60);

// Version 2 is version 1 followed by the mesh modifier and the wave.
constexpr auto kShapeV2Tail = rec::record<S>(
    "shape v2 tail", rec::field("modifier", &S::sModifier), rec::field("waveX", &S::fWaveX),
    rec::field("waveY", &S::fWaveY), rec::field("waveTime", &S::fWaveTime), rec::field("waveAmpX", &S::fWaveAmpX),
    rec::field("waveAmpY", &S::fWaveAmpY));
static_assert(kShapeV1.size + kShapeV2Tail.size == 82);

constexpr auto kControlVertex = rec::record<C3DShapeCV>(
    "control vertex", rec::field("u", &C3DShapeCV::u), rec::field("v", &C3DShapeCV::v),
    rec::field("colour", &C3DShapeCV::ulColor), rec::field("x", &C3DShapeCV::x), rec::field("y", &C3DShapeCV::y));
static_assert(kControlVertex.size == kControlVertexSize);

struct GroupEntry
{
    int16_t sNumber = 0;
    char szName[128] = {};
};
constexpr auto kGroupRecord = rec::record<GroupEntry>("group", rec::field("number", &GroupEntry::sNumber),
                                                      rec::field("name", &GroupEntry::szName));
static_assert(kGroupRecord.size == kGroupMappingSize);

// The whole data of the current chunk, at most limit bytes; false when it cannot be read.
bool ReadChunkBytes(CChunkFile& file, std::vector<uint8_t>& out, int32_t limit)
{
    const int32_t size = file.getChunkDataSize();
    // Checked before the resize, so a damaged size cannot ask for a huge buffer.
    if (size < 0 || size > limit)
        return false;
    out.resize(static_cast<size_t>(size));
    // An empty chunk counts as read.
    return size == 0 || file.readChunkData(size, out.data());
}

// The chunk's text, read within the chunk and ended at its first zero byte or at the chunk's end.
bool ReadChunkText(CChunkFile& file, std::string& out, int32_t limit)
{
    std::vector<uint8_t> data;
    if (!ReadChunkBytes(file, data, limit))
        return false;
    out.assign(reinterpret_cast<const char*>(data.data()), data.size());
    // c_str() ends the text even when the chunk has no zero byte, so strlen stays inside the
    // string.
    out.resize(std::strlen(out.c_str()));
    return true;
}

// A "[name]" chunk larger than this is not read, and the placement stays without a name.
constexpr int32_t kMaxNameBytes = 65536;

// The record owns these three parts. The parameters are set to null after the delete, so freeing
// the same record again does no harm.
void FreeRecordParts(_OPSRECORD& r)
{
    StrDupMemReplace(nullptr, r.pName);
    delete r.pParam1;
    delete r.pParam2;
    r.pParam1 = r.pParam2 = nullptr;
}

// Gives null when the chunk is not there; otherwise the caller owns the new object. The position
// is restored so that the next parameter can be found whatever the order of the sub-chunks.
CNamedRef* ReadParam(CChunkFile& file, const char* chunk)
{
    ChunkHeader at;
    file.saveChunk(at);
    CNamedRef* ref = nullptr;
    if (file.findChunk(chunk)) {
        ref = new CNamedRef();
        ref->readResString(file);
    }
    file.restoreChunk(at);
    return ref;
}

// Reads one "[object]" into the slot; false (slot untouched) for a record shorter than 44 bytes.
bool ReadObjectChunk(CChunkFile& file, _OPSRECORD& slot)
{
    if (file.getChunkDataSize() < kOpsRecordSize)
        return false;
    uint8_t bytes[kOpsRecordSize];
    if (!file.readChunkData(kOpsRecordSize, bytes))
        return false;
    // Has to come before the read, which sets pName to null and would lose the old string. It
    // waits until the bytes are in, so a failed read leaves the slot as it was.
    FreeRecordParts(slot);
    kOpsRecord.read(slot, bytes, sizeof(bytes));
    ChunkHeader object;
    file.saveChunk(object);
    if (file.gotoSubChunk()) {
        ChunkHeader first;
        file.saveChunk(first);
        std::string name;
        if (file.findChunk("[name]") && ReadChunkText(file, name, kMaxNameBytes))
            slot.pName = StrDupMem(name.c_str());
        file.restoreChunk(first);
        slot.pParam1 = ReadParam(file, "[param1]");
        slot.pParam2 = ReadParam(file, "[param2]");
    }
    file.restoreChunk(object);
    return true;
}

// Reads up to the announced number of "[object]" chunks into the table from slot 0 on. A chunk
// that cannot be read does not use up a slot: with 5 announced and one of them too short, slots 0
// to 3 are filled, sCount is 4 and the message reports 1.
void ReadPlacements(CChunkFile& file, OpsTable& table)
{
    ChunkHeader objects;
    file.saveChunk(objects);
    int16_t n = 0;
    file.readInt16(n);
    if (n > kMaxOpsRecords) {
        MapLog("[E] LoadLevelObjects: %d placements announced, the table holds %d; reading stops there\n", n,
               kMaxOpsRecords);
        n = kMaxOpsRecords;
    }
    // A negative count is treated as 0.
    n = std::max<int16_t>(n, 0);
    int32_t read = 0;
    std::unordered_set<int32_t> seen;
    // The first sub-chunk is tested by name because findNextChunk goes on from the current chunk
    // and would pass it over.
    bool more = file.gotoSubChunk() && (file.getChunkName() == "[object]" || file.findNextChunk("[object]"));
    // A position seen before ends the loop, so a damaged file whose chunks lead back to each other
    // cannot keep it running.
    while (read < n && more && seen.insert(file.getChunkPos()).second) {
        if (ReadObjectChunk(file, table.records[read]))
            ++read;
        more = file.findNextChunk("[object]");
    }
    if (read < n)
        InfoBox("%d illegal records in .ops - structure found... repaired that for you.", n - read);
    // The number really read, not the announced one, so lookups and the type mapping stay within
    // the filled slots.
    table.sCount = static_cast<int16_t>(read);
    file.restoreChunk(objects);
}

int32_t TypeCount()
{
    const LevelHooks& hooks = GetLevelHooks();
    return hooks.typeCount ? hooks.typeCount() : g_ItemDb.getRowCount();
}

// Asks the hook first, then the map object slot. The result may be null, which callers have to
// test.
const char* TypeName(int16_t row)
{
    const LevelHooks& hooks = GetLevelHooks();
    if (hooks.typeName)
        return hooks.typeName(row);
    const auto& names = GetMapObjectSlots().typeName;
    return names ? names(row) : nullptr;
}

std::string Folded(const char* text)
{
    std::string out(text);
    for (char& c : out)
        c = platform::FoldCase(c);
    return out;
}

// Translates the type numbers of the file into the rows of the running program, with the name as
// the link ignoring case. If the file lists "Tree" as 12 and the program has "tree" in row 15,
// placements of group 12 get group 15. It expects stored numbers, so it must run once after each
// ReadPlacements; a second run would translate the results again.
void RemapGroups(CChunkFile& file, OpsTable& table)
{
    ChunkHeader mapping;
    file.saveChunk(mapping);
    std::vector<GroupEntry> groups;
    std::unordered_set<int32_t> seen;
    bool more = file.gotoSubChunk() && (file.getChunkName() == "[Group]" || file.findNextChunk("[Group]"));
    while (more && seen.insert(file.getChunkPos()).second) {
        uint8_t bytes[kGroupMappingSize];
        GroupEntry entry;
        if (file.getChunkDataSize() >= kGroupMappingSize && file.readChunkData(kGroupMappingSize, bytes) &&
            kGroupRecord.read(entry, bytes, sizeof(bytes))) {
            // The stored name may fill all 128 bytes, so the last one is set to zero before the
            // name is used as text.
            entry.szName[sizeof(entry.szName) - 1] = '\0';
            groups.push_back(entry);
        }
        more = file.findNextChunk("[Group]");
    }
    file.restoreChunk(mapping);

    std::unordered_map<std::string, int16_t> program;
    // Rows are kept as 16-bit numbers, hence the limit.
    const int32_t rows = std::min<int32_t>(TypeCount(), 32767);
    for (int32_t row = 0; row < rows; ++row) {
        const char* name = TypeName(static_cast<int16_t>(row));
        // emplace keeps the first row when two types have the same folded name.
        if (name && *name)
            program.emplace(Folded(name), static_cast<int16_t>(row));
    }
    // Indexed by the stored number as unsigned 16 bits, so a negative number cannot index outside.
    std::vector<int16_t> map(65536, -1);
    for (const GroupEntry& g : groups) {
        auto it = program.find(Folded(g.szName));
        // A name the program does not know keeps its stored number; a number the file does not
        // list stays at -1.
        map[static_cast<uint16_t>(g.sNumber)] = it != program.end() ? it->second : g.sNumber;
    }
    for (int32_t i = 0; i < table.sCount; ++i) {
        _OPSRECORD& r = table.records[i];
        if (r.sGroup >= 0)
            r.sGroup = map[static_cast<uint16_t>(r.sGroup)];
    }
}

void ReadControlVertices(CChunkFile& file, C3DShapeGrid& shape)
{
    ChunkHeader at;
    file.saveChunk(at);
    if (file.gotoSubChunk() && file.findChunk("[CVs]")) {
        const int32_t size = file.getChunkDataSize();
        int32_t count = 0;
        // The first four bytes hold the count, the rest 20 bytes for each vertex: 9 vertices need
        // a chunk of at least 184 bytes. The product is taken in 64 bits so that a huge count
        // cannot wrap and pass the test.
        if (size < 4 || !file.readInt32(count) || count < 0 ||
            static_cast<int64_t>(count) * kControlVertexSize > size - 4) {
            MapLog("[E] LoadLevelObjects: a shape's control vertices do not fit their chunk; the shape has none\n");
        } else {
            std::vector<uint8_t> bytes(static_cast<size_t>(count) * kControlVertexSize);
            // Reading goes on behind the count. The shape gets its vertices only after all the
            // bytes have arrived.
            if (bytes.empty() || file.readChunkData(static_cast<int32_t>(bytes.size()), bytes.data())) {
                shape.cvs.resize(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i)
                    kControlVertex.read(shape.cvs[static_cast<size_t>(i)],
                                        bytes.data() + static_cast<size_t>(i) * kControlVertexSize, kControlVertexSize);
            }
        }
    }
    file.restoreChunk(at);
}

void ReadShapes(CChunkFile& file)
{
    ChunkHeader shapes;
    file.saveChunk(shapes);
    if (!file.gotoSubChunk())
        return;
    ChunkHeader first;
    file.saveChunk(first);
    // Without a "[version]" chunk the shapes are read as version 0.
    int16_t version = 0;
    if (file.findChunk("[version]"))
        file.readInt16(version);
    file.restoreChunk(first);
    std::unordered_set<int32_t> seen;
    bool more = file.getChunkName() == "[Shape]" || file.findNextChunk("[Shape]");
    while (more && seen.insert(file.getChunkPos()).second) {
        auto shape = std::make_unique<C3DShapeGrid>();
        // The version is also the index into kShapeRecordSize, so it is checked first. With
        // another version or a short record the shape keeps its default values and still goes
        // through the steps below.
        if (version >= 0 && version <= 2) {
            std::vector<uint8_t> bytes(static_cast<size_t>(kShapeRecordSize[version]));
            if (file.getChunkDataSize() >= kShapeRecordSize[version] &&
                file.readChunkData(kShapeRecordSize[version], bytes.data()))
                DecodeShapeRecord(*shape, version, bytes.data(), bytes.size());
        }
        shape->ucDirty |= C3DShape::kDirtyBox;
        ReadControlVertices(file, *shape);
        const auto& create = GetMapObjectSlots().createShapeObject;
        // On success the created object takes over the shape, so the pointer is released.
        // Otherwise the shape is still owned here, can be named in the log, and is deleted at the
        // end of the pass.
        if (create && create(shape.get()))
            shape.release();
        else
            MapLog("[E] LoadLevelObjects: no object for the 3D shape at %d, %d\n", shape->sX, shape->sY);
        more = file.findNextChunk("[Shape]");
    }
    file.restoreChunk(shapes);
}

bool FindTopLevel(CChunkFile& file, const char* name)
{
    return file.findChunk(name);
}

std::string ObdPath(const char* levelPath)
{
    return std::string(levelPath ? levelPath : "") + ".OBD";
}

} // namespace

// out must have room for 44 bytes. The name's text and the parameters are not part of them.
void EncodeOpsRecord(const _OPSRECORD& record, uint8_t* out)
{
    kOpsRecord.write(record, out);
}

// Sets pName to null without freeing it, so a record that owns a name has to be freed before it is
// decoded into.
bool DecodeOpsRecord(_OPSRECORD& record, const uint8_t* in, size_t size)
{
    return kOpsRecord.read(record, in, size);
}

// out needs 36, 60 or 82 bytes for versions 0, 1 and 2. A version other than 0 and 2 is written in
// the layout of version 1.
void EncodeShapeRecord(const C3DShapeGrid& shape, int32_t version, uint8_t* out)
{
    if (version == 0) {
        kShapeV0.write(shape, out);
    } else {
        kShapeV1.write(shape, out);
        if (version == 2)
            kShapeV2Tail.write(shape, out + kShapeV1.size);
    }
}

bool DecodeShapeRecord(C3DShapeGrid& shape, int32_t version, const uint8_t* in, size_t size)
{
    switch (version) {
    case 0: return kShapeV0.read(shape, in, size);
    case 1: return kShapeV1.read(shape, in, size);
    case 2:
        // The full size is tested first: a version 2 record that is too short changes nothing, and
        // size minus 60 cannot wrap below zero.
        return size >= static_cast<size_t>(kShapeRecordSize[2]) && kShapeV1.read(shape, in, size) &&
               kShapeV2Tail.read(shape, in + kShapeV1.size, size - kShapeV1.size);
    default: return false;
    }
}

namespace {

// The opsid index of one table: for every 16-bit opsid the first record holding it, or -1.
struct OpsIndexCache
{
    // Null means there is no usable index, and the next lookup builds one.
    const OpsTable* table = nullptr;
    int32_t count = -1;
    std::vector<int16_t> first;
};

// One index serves all tables, so lookups that alternate between two tables build it anew at each
// change.
OpsIndexCache& OpsIndex()
{
    static OpsIndexCache cache;
    return cache;
}

// Needed because a reloaded table can have the same address and count as before, and FindOpsIndex
// would not see the difference.
void ForgetOpsIndex(const OpsTable* table)
{
    if (OpsIndex().table == table)
        OpsIndex().table = nullptr;
}

void BuildOpsIndex(const OpsTable& table, int32_t count)
{
    OpsIndexCache& cache = OpsIndex();
    cache.first.assign(65536, int16_t(-1));
    // Runs backwards so that the lowest index is written last and stays: if records 3 and 7 both
    // have opsid 12, the slot ends up with 3. The cast puts negative ids in the upper half, -1 at
    // 65535.
    for (int32_t i = count - 1; i >= 0; --i)
        cache.first[static_cast<uint16_t>(table.records[i].sOpsId)] = static_cast<int16_t>(i);
    cache.table = &table;
    cache.count = count;
}

} // namespace

int32_t FindOpsIndex(const OpsTable& table, int32_t opsId)
{
    // Without this test the cast below would take 65537 for opsid 1.
    if (opsId < INT16_MIN || opsId > INT16_MAX)
        return -1;
    const int32_t count = std::clamp<int32_t>(table.sCount, 0, kMaxOpsRecords);
    OpsIndexCache& cache = OpsIndex();
    if (cache.table != &table || cache.count != count)
        BuildOpsIndex(table, count);
    const int32_t hit = cache.first[static_cast<uint16_t>(opsId)];
    // The record may have been changed in place since the index was built, so a hit counts only
    // while its opsid still agrees.
    if (hit >= 0 && table.records[hit].sOpsId == opsId)
        return hit;
    // An opsid written after the index was built is missing from it, hence the walk; finding one
    // rebuilds the index for later lookups. An id that does not exist costs a pass over the
    // counted records.
    for (int32_t i = 0; i < count; ++i)
        if (table.records[i].sOpsId == opsId) {
            BuildOpsIndex(table, count);
            return i;
        }
    return -1;
}

void ClearLevelObjects(OpsTable* table)
{
    ForgetOpsIndex(table);
    if (!table)
        return;
    // The parts are freed while sCount still tells how many there are, and before the fill
    // overwrites the pointers.
    for (int32_t i = 0; i < std::clamp<int32_t>(table->sCount, 0, kMaxOpsRecords); ++i)
        FreeRecordParts(table->records[i]);
    table->sCount = 0;
    std::fill(std::begin(table->records), std::end(table->records), _OPSRECORD{});
}

int16_t LoadLevelObjects(const char* levelPath, OpsTable* table, int32_t mode)
{
    if (!table)
        return -1;
    // Happens before the file is opened, so after a failed load in mode 0 the table is empty.
    if (mode == 0)
        ClearLevelObjects(table);
    CChunkFile file;
    const bool records = mode == 0 || mode == 2;
    // "[Objects]" is required only when placements are wanted. A file without "[GroupMapping]" or
    // "[Shapes]" still loads.
    if (!file.open(ObdPath(levelPath).c_str(), CChunkFile::kMemoryImage) ||
        (records && !FindTopLevel(file, "[Objects]"))) {
        MessageBoxHooked("Error reading to .OBD-file...", "Oops...", platform::BoxButtons::Ok);
        return -1;
    }
    if (records) {
        // Mode 2 does not go through ClearLevelObjects, so the index of the old records has to be
        // dropped here.
        ForgetOpsIndex(table);
        ReadPlacements(file, *table);
        if (FindTopLevel(file, "[GroupMapping]"))
            RemapGroups(file, *table);
    }
    if ((mode == 0 || mode == 1) && FindTopLevel(file, "[Shapes]"))
        ReadShapes(file);
    file.close();
    if (GetLevelHooks().setObjectsLoaded)
        GetLevelHooks().setObjectsLoaded();
    return 0;
}

// ---- the editor's writer ----

namespace {

bool WriteObject(CChunkFile& file, const _OPSRECORD& r, bool first)
{
    uint8_t bytes[kOpsRecordSize];
    EncodeOpsRecord(r, bytes);
    // The first object opens the level below "[Objects]" and later ones are added beside it;
    // WriteLevelObjects closes that level after the last one.
    bool ok = (first ? file.addSubChunk("[object]") : file.addChunk("[object]")) &&
              file.writeChunkData(bytes, kOpsRecordSize);
    const bool subs = r.pName || r.pParam1 || r.pParam2;
    // A record without sub-chunks has opened no level, so it must return before the
    // gotoParentChunk at the end.
    if (!ok || !subs)
        return ok;
    bool firstSub = true;
    // The same rule one level down: whichever part comes first opens the level, and the others
    // follow as its neighbours.
    auto open = [&](const char* name) {
        const bool done = firstSub ? file.addSubChunk(name) : file.addChunk(name);
        firstSub = false;
        return done;
    };
    // The length includes the ending zero.
    if (r.pName)
        ok = open("[name]") && file.writeChunkData(r.pName, static_cast<int32_t>(std::strlen(r.pName) + 1));
    for (auto [chunk, ref] : {std::pair{"[param1]", r.pParam1}, std::pair{"[param2]", r.pParam2}}) {
        if (!ok || !ref)
            continue;
        ok = open(chunk);
        // A parameter without a name is still written, as a chunk without "[resString]", so
        // ReadParam finds it again.
        if (ok && ref->getName())
            ok = file.addSubChunk("[resString]") &&
                 file.writeChunkData(ref->getName(), static_cast<int32_t>(std::strlen(ref->getName()) + 1)) &&
                 file.gotoParentChunk();
    }
    return ok && file.gotoParentChunk();
}

bool WriteShapes(CChunkFile& file, int32_t mode)
{
    // "[version]" opens the level on which the "[Shape]" chunks follow; the last gotoParentChunk
    // closes it. The 2 has to agree with the version given to EncodeShapeRecord below.
    bool ok = file.addChunk("[Shapes]") && file.addSubChunk("[version]") && file.writeInt16(2);
    const auto& objects = GetMapObjectSlots().shapeObjects;
    for (const C3DShapeGrid* each : objects ? objects(mode == 2) : std::vector<const C3DShapeGrid*>()) {
        if (!ok)
            break;
        const C3DShapeGrid& shape = *each;
        uint8_t bytes[82];
        EncodeShapeRecord(shape, 2, bytes);
        // The count and then the vertices go into one "[CVs]" chunk, as ReadControlVertices
        // expects; three vertices make 64 bytes.
        ok = file.addChunk("[Shape]") && file.writeChunkData(bytes, sizeof(bytes)) && file.addSubChunk("[CVs]") &&
             file.writeInt32(static_cast<int32_t>(shape.cvs.size()));
        for (const C3DShapeCV& cv : shape.cvs) {
            uint8_t v[kControlVertexSize];
            kControlVertex.write(cv, v);
            ok = ok && file.writeChunkData(v, sizeof(v));
        }
        ok = ok && file.gotoParentChunk();
    }
    return ok && file.gotoParentChunk();
}

} // namespace

// The target is replaced only after the temporary file has been written and closed without error,
// so a failure on the way leaves the old file in place. A file written in a mode other than 0 has
// no "[Objects]", and LoadLevelObjects in modes 0 and 2 returns -1 for it.
int16_t WriteLevelObjects(const char* levelPath, const OpsTable* table, int32_t mode)
{
    const std::string target = ObdPath(levelPath);
    const _string temp = MakeTempFileName(target.c_str());
    bool ok = temp.length() != 0;
    if (ok) {
        CChunkFile file;
        ok = file.open(temp.c_str(), CChunkFile::kCreate);
        if (ok && mode == 0 && table) {
            const int16_t count = std::clamp<int16_t>(table->sCount, 0, kMaxOpsRecords);
            ok = file.addChunk("[Objects]") && file.writeInt16(count);
            for (int32_t i = 0; ok && i < count; ++i)
                ok = WriteObject(file, table->records[i], i == 0);
            // Without placements no level was opened, so there is none to leave. The same holds
            // for the groups further down.
            if (ok && count > 0)
                ok = file.gotoParentChunk();
            std::vector<GroupEntry> groups;
            const int32_t rows = std::min<int32_t>(TypeCount(), 32767);
            for (int32_t row = 0; row < rows; ++row) {
                const char* name = TypeName(static_cast<int16_t>(row));
                if (!name || !*name)
                    continue;
                // A new entry starts zeroed, so the bytes behind a short name are stored as zeros.
                GroupEntry g;
                g.sNumber = static_cast<int16_t>(row);
                std::snprintf(g.szName, sizeof(g.szName), "%s", name);
                groups.push_back(g);
            }
            ok = ok && file.addChunk("[GroupMapping]") && file.writeInt16(static_cast<int16_t>(groups.size()));
            for (size_t i = 0; ok && i < groups.size(); ++i) {
                uint8_t bytes[kGroupMappingSize];
                kGroupRecord.write(groups[i], bytes);
                ok = (i == 0 ? file.addSubChunk("[Group]") : file.addChunk("[Group]")) &&
                     file.writeChunkData(bytes, sizeof(bytes));
            }
            if (ok && !groups.empty())
                ok = file.gotoParentChunk();
        }
        ok = ok && WriteShapes(file, mode);
        // close() stands first so that it runs after an error too; the file is then closed before
        // it is moved or deleted.
        ok = file.close() && ok;
    }
    ok = ok && MoveFileTo(target.c_str(), temp.c_str());
    if (!ok) {
        if (temp.length() != 0)
            DeleteFileAt(temp.c_str());
        MessageBoxHooked("Error writing to .OBD-file...", "Oops...", platform::BoxButtons::Ok);
        return -1;
    }
    return 0;
}

} // namespace km
