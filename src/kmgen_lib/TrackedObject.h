// What the general library needs of a game object: the object model's record builds on it.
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

// The fields the object lists and their callbacks read and write. The object model's record
// (_OBJECT) derives from it and adds its own; the library never sees more than this.
struct CTrackedObject
{
    int16_t sObjNr = 0;                   // object number, index into the array and the lists' node tables
    int16_t sGroup = 0;                   // item data base row of the object's type
    int32_t lAttrs3 = 0;                  // attribute word; bits 2-4 hold the AI mode
    uint32_t pCmdOwner = 0;                // id of the script thread that owns the object's commands; 0 none
    CObjectListLink* pListChain = nullptr; // the lists holding this object (kept by CObjectList)
};

} // namespace km
