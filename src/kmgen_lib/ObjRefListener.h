// Clears stale command-owner references in the game objects when an owner goes away.
#pragma once
#include "kmgen_lib/_link.h"

namespace km {

class CObjectList;

// Connected by the application to a notification node; on code 1 with a script thread's id it
// walks the main object list and clears every pCmdOwner equal to that id.
class CObjRefListener : public _linkPeer
{
public:
    static constexpr int32_t kOwnerGone = 1;

    // The single listener of the program.
    static CObjRefListener& instance();
    // The object model tells where its list of all objects is (null: none yet).
    static void setMainObjectList(CObjectList* (*source)());

    void notify(int32_t code, intptr_t value) override;
    // The handler behind notify: true when the code was handled.
    bool handle(int32_t code, intptr_t value);
};

} // namespace km
