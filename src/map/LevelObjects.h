// The level object file (".OBD"): placements with their names and parameters, the type names they
// were written with, and the level's 3D shapes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace km {

class CNamedRef;
class C3DShapeGrid;

constexpr int16_t GROUP_3DSHAPE = 74;
constexpr int32_t kMaxOpsRecords = 2048;

// Placement flag bits.
enum : uint32_t {
    OPSF_CREATE = 0x2,       // create an object at level start
    OPSF_HASCHILDREN = 0x8,  // computed at level start
};

// One placement. The stored form is the 44-byte record of kOpsRecordSize; name and parameters are
// owned here and stored as sub-chunks.
struct _OPSRECORD
{
    int16_t sGroup = 0;
    int16_t sParty = 0;
    int16_t sX = 0;
    int16_t sY = 0;
    int16_t sOpsId = 0;
    int16_t sParent = 0;
    uint32_t ulFlags = 0;
    int16_t sValue = 0;
    uint16_t usDirection = 0; // bit 15: given
    uint8_t typeArea[8] = {};
    uint32_t ulReserved = 0;
    char* pName = nullptr;
    CNamedRef* pParam1 = nullptr;
    CNamedRef* pParam2 = nullptr;
};
constexpr int32_t kOpsRecordSize = 44;

struct OpsTable
{
    int16_t sCount = 0;
    _OPSRECORD records[kMaxOpsRecords];
};
extern OpsTable gOpsTable;

// Stored sizes of the shape records by version and of a control vertex, and of a "[Group]".
constexpr int32_t kShapeRecordSize[3] = {36, 60, 82};
constexpr int32_t kControlVertexSize = 20;
constexpr int32_t kGroupMappingSize = 130;

// Mode 0 reads everything (the table is cleared first), 2 the placements and the type mapping,
// 1 the shapes (one 3D shape object each). 0 on success, -1 when the file cannot be read.
int16_t LoadLevelObjects(const char* levelPath, OpsTable* table, int32_t mode);
// Frees every valid record's name and parameters and zeroes the table.
void ClearLevelObjects(OpsTable* table);
// The index of the first record with the opsid; -1 when none. Hits come from an index over the
// table's opsids, built again after every load or clear and whenever the count or a hit's record
// no longer agrees with it; a miss is confirmed by a walk, so records written in place are found.
int32_t FindOpsIndex(const OpsTable& table, int32_t opsId);
// The editor's writer: mode 0 placements, type mapping and shapes; other modes only the shapes
// (mode 2 only the selected ones). Written beside the target and renamed; 0 or -1.
int16_t WriteLevelObjects(const char* levelPath, const OpsTable* table, int32_t mode);

// Stored forms for tests and tools.
void EncodeOpsRecord(const _OPSRECORD& record, uint8_t* out);
bool DecodeOpsRecord(_OPSRECORD& record, const uint8_t* in, size_t size);
void EncodeShapeRecord(const C3DShapeGrid& shape, int32_t version, uint8_t* out);
bool DecodeShapeRecord(C3DShapeGrid& shape, int32_t version, const uint8_t* in, size_t size);

} // namespace km
