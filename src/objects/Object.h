// The game object record; the object model adds its remaining fields to this same record.
#pragma once
#include <cstdint>

namespace km {

class CObjectList;

// One entry of an object's chain of the lists that hold it (newest at the end).
struct CObjectListLink
{
    CObjectList* pList = nullptr;
    CObjectListLink* pNext = nullptr;
};

// Objects live in one static array indexed by sObjNr. Only the fields the general library uses
// are declared so far.
struct _OBJECT
{
    int16_t sObjNr = 0;                   // object number, index into the array and the lists' node tables
    int16_t sGroup = 0;                   // item data base row of the object's type
    int32_t lAttrs3 = 0;                  // attribute word; bits 2-4 hold the AI mode
    void* pCmdOwner = nullptr;            // owner of the command the object executes
    CObjectListLink* pObjLists = nullptr; // the lists holding this object (kept by CObjectList)
};

} // namespace km
