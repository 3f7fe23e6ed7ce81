// The command-owner listener over the object model's main object list.
#include "kmgen_lib/ObjRefListener.h"

#include "kmgen_lib/ObjectList.h"

namespace km {
namespace {
// Resets pCmdOwner in the listed objects when their owner is reported gone. notify passes the
// event to handle, which asks the installed source function for the list each time.
CObjectList* (*g_mainList)() = nullptr;
}

CObjRefListener& CObjRefListener::instance()
{
    static CObjRefListener listener;
    return listener;
}

void CObjRefListener::setMainObjectList(CObjectList* (*source)())
{
    g_mainList = source;
}

void CObjRefListener::notify(int32_t code, intptr_t value)
{
    handle(code, value);
}

bool CObjRefListener::handle(int32_t code, intptr_t value)
{
    if (code != kOwnerGone)
        return false;
    CObjectList* list = g_mainList ? g_mainList() : nullptr;
    // The code still counts as handled when there is no list to walk.
    if (!list)
        return true;
    // Zero means no owner, and the value is compared as 32 bits.
    for (CObjectList::Node* node = list->first(); node; node = node->pNext)
        if (node->pObj->pCmdOwner != 0 && node->pObj->pCmdOwner == static_cast<uint32_t>(value))
            node->pObj->pCmdOwner = 0;
    return true;
}

} // namespace km
