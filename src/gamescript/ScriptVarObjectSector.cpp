// "objectsector": cells of the party sector grids by number, their objects and the grids' sizes.
#include "gamescript/ScriptVarObjectSector.h"

#include "control/SectorGrid.h"
#include "gamescript/GameScriptValue.h"
#include "gamescript/ScriptVarOlss.h"
#include "kmgen_lib/csb.h"
#include "objects/store/ObjectSet.h"
#include "zaririvo_lib/ScriptNumbers.h"

using km::_OBJECT;

namespace {

// Turns a cell of a party's sector grid into a script number and back, and answers script queries
// about the objects in the cell and the size of the grids. A value holds just party, column and
// row; CellOf looks the cell up again in the current grids at each use, so no cell pointer is
// kept. setValue, load and GetSector accept a cell only when CellOf finds it, while getValue packs
// the stored numbers without looking.
bool ValidParty(int32_t party)
{
    return party >= 0 && party < km::kParties;
}

km::CSectorObjectSet* CellOf(int32_t party, int32_t column, int32_t row)
{
    // The party is checked as int32_t before it is cast for GetSectorGrid; 65536 would otherwise
    // wrap to party 0.
    if (!ValidParty(party) || column < 0 || row < 0)
        return nullptr;
    const km::CSectorGrid& grid = km::GetSectorGrid(km::SECTORS_PARTY, static_cast<int16_t>(party));
    if (column >= grid.lColumns || row >= grid.lRows)
        return nullptr;
    return dynamic_cast<km::CSectorObjectSet*>(grid.getCell(column, row));
}

} // namespace

int32_t PackObjectSector(int16_t party, int32_t column, int32_t row)
{
    if (!ValidParty(party) || column < 0 || row < 0 || column > kMaxSectorIndex || row > kMaxSectorIndex)
        return 0;
    // Party + 1 takes the top four bits, the column the next 14 and the row the low 14. The + 1
    // keeps party 0, column 0, row 0 apart from 0, which means no cell. Party 1, column 3, row 5
    // gives 0x2000C005.
    return static_cast<int32_t>((static_cast<uint32_t>(party + 1) << 28) |
                                (static_cast<uint32_t>(column) << 14) | static_cast<uint32_t>(row));
}

bool CScriptVarObjectSector::registerMembers(CScriptClassInfo* info)
{
    GameScriptDefineMembers(info, {"x", "y"});
    return true;
}

km::CSectorObjectSet* CScriptVarObjectSector::cell() const
{
    return CellOf(sParty, lColumn, lRow);
}

int32_t CScriptVarObjectSector::getValue() const
{
    return sParty < 0 ? 0 : PackObjectSector(sParty, lColumn, lRow);
}

bool CScriptVarObjectSector::setValue(int32_t value)
{
    if (value == 0) {
        sParty = -1;
        lColumn = lRow = -1;
        return true;
    }
    // Unsigned, because a party of 7 or more sets the sign bit and a signed shift would smear it.
    // 0x2000C005 unpacks to party 2 - 1 = 1, column 3, row 5.
    const auto bits = static_cast<uint32_t>(value);
    const int32_t party = static_cast<int32_t>(bits >> 28) - 1;
    const auto column = static_cast<int32_t>((bits >> 14) & kMaxSectorIndex);
    const auto row = static_cast<int32_t>(bits & kMaxSectorIndex);
    // Tested before a field changes, so a refused number leaves the old reference in place.
    if (!CellOf(party, column, row))
        return false;
    sParty = static_cast<int16_t>(party);
    lColumn = column;
    lRow = row;
    return true;
}

bool CScriptVarObjectSector::setFloatValue(float value)
{
    return setValue(ScriptFloatToInt(value));
}

int32_t CScriptVarObjectSector::getMemberValue(int32_t member) const
{
    if (sParty < 0)
        return 0;
    return member == 0 ? lColumn : member == 1 ? lRow : 0;
}

bool CScriptVarObjectSector::save(km::_datastream& stream) const
{
    const bool set = sParty >= 0;
    stream.writeLong(set ? lColumn : -1);
    stream.writeLong(set ? lRow : -1);
    stream.writeShort(set ? sParty : int16_t{-1});
    return true;
}

bool CScriptVarObjectSector::load(km::_datastream& stream)
{
    // Two int32 and one int16 make 10 bytes.
    if (!stream.fits(10))
        return false;
    int32_t column = 0, row = 0;
    int16_t party = 0;
    stream.readLong(column);
    stream.readLong(row);
    stream.readShort(party);
    // The index limits matter here too: a cell beyond them could not be packed, and getValue would
    // answer 0 for a set reference.
    if (CellOf(party, column, row) && column <= kMaxSectorIndex && row <= kMaxSectorIndex) {
        sParty = party;
        lColumn = column;
        lRow = row;
    } else {
        sParty = -1;
        lColumn = lRow = -1;
    }
    return true;
}

bool CScriptVarObjectSector::fillOlss(CScriptVarOLSS& olss) const
{
    const km::CSectorObjectSet* set = cell();
    olss.clear();
    if (!set)
        return false;
    for (const km::CObjHandle& member : set->members()) {
        // The number is changed in a copy, so the cell's own member handle stays as it is.
        km::CObjHandle entry = member;
        if (!member.getLiveObject())
            entry.sObjNr = -1;
        if (!olss.add(entry))
            break;
    }
    return true;
}

namespace {

int32_t GetObjects(CScriptVarObjectSector& sector)
{
    const km::CSectorObjectSet* set = sector.cell();
    return set ? set->getCount() : 0;
}

int32_t GetOlss(CScriptVarObjectSector& sector, CScriptVarOLSS* olss)
{
    return olss && sector.fillOlss(*olss) ? 1 : 0;
}

// The size functions take no party and read party 0's grid; CellOf checks against the grid of the
// party asked for.
const km::CSectorGrid& PartyGrid()
{
    return km::GetSectorGrid(km::SECTORS_PARTY, 0);
}

int32_t SectorWidth()
{
    return PartyGrid().lCellWidth;
}

int32_t SectorHeight()
{
    return PartyGrid().lCellHeight;
}

int32_t SectorRows()
{
    return PartyGrid().lRows;
}

int32_t SectorCols()
{
    return PartyGrid().lColumns;
}

int32_t GetSector(int32_t column, int32_t row, int32_t party)
{
    return CellOf(party, column, row) ? PackObjectSector(static_cast<int16_t>(party), column, row) : 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(objectsector_getObjects, GetObjects, "()", "")
GAME_SCRIPT_FUNCTION(objectsector_getOlss, GetOlss, "(olss)", "olss&")
GAME_SCRIPT_FUNCTION(gsf_ObjectSectors_getSectorWidth, SectorWidth, "()", "")
GAME_SCRIPT_FUNCTION(gsf_ObjectSectors_getSectorHeight, SectorHeight, "()", "")
GAME_SCRIPT_FUNCTION(gsf_ObjectSectors_getSectorRows, SectorRows, "()", "")
GAME_SCRIPT_FUNCTION(gsf_ObjectSectors_getSectorCols, SectorCols, "()", "")
GAME_SCRIPT_FUNCTION(gsf_ObjectSectors_getSector, GetSector, "(sectorX,sectorY,sParty)", "*,*,*")
