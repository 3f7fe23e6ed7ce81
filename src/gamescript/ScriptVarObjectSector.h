// The script class "objectsector" and the ObjectSectors:: functions: a reference to one cell of a
// party's sector grid, through which scripts count and list the objects standing there.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstdint>

namespace km {
class CSectorObjectSet;
}
class CScriptVarOLSS;

// A cell travels in a script number as (party grid, column, row), never as an address; 0 names
// none. Columns and rows above kMaxSectorIndex cannot be named.
constexpr int32_t kMaxSectorIndex = 0x3FFF;
int32_t PackObjectSector(int16_t party, int32_t column, int32_t row);

class CScriptVarObjectSector : public CScriptValue
{
public:
    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "objectsector"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    // The packed cell, 0 without one.
    int32_t getValue() const override;
    // 0 clears the reference; a number that names no cell of the grids is refused.
    bool setValue(int32_t value) override;
    float getFloatValue() const override { return static_cast<float>(getValue()); }
    bool setFloatValue(float value) override;
    // x and y are read-only.
    bool setMemberValue(int32_t, int32_t) override { return false; }
    int32_t getMemberValue(int32_t member) const override;
    // Column, row (int32) and the party grid (int16); -1 three times without a cell.
    bool save(km::_datastream& stream) const override;
    // A short record fails and leaves the value; a cell outside the grids loads as none.
    bool load(km::_datastream& stream) override;

    // The cell's members into the list in the cell's order (those no longer alive as number -1);
    // without a cell the list is emptied and false returned.
    bool fillOlss(CScriptVarOLSS& olss) const;
    // The cell in the current grids; null without one or when the grids have no such cell.
    km::CSectorObjectSet* cell() const;

    int16_t sParty = -1; // -1: no cell
    int32_t lColumn = -1;
    int32_t lRow = -1;
};

// Member functions of "objectsector", then the ObjectSectors:: functions, in registration order.
GAME_SCRIPT_CALLBACK(objectsector_getObjects);
GAME_SCRIPT_CALLBACK(objectsector_getOlss);
GAME_SCRIPT_CALLBACK(gsf_ObjectSectors_getSectorWidth);
GAME_SCRIPT_CALLBACK(gsf_ObjectSectors_getSectorHeight);
GAME_SCRIPT_CALLBACK(gsf_ObjectSectors_getSectorRows);
GAME_SCRIPT_CALLBACK(gsf_ObjectSectors_getSectorCols);
GAME_SCRIPT_CALLBACK(gsf_ObjectSectors_getSector);
