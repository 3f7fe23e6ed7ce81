/*
 * Turns the host's object numbers into the client's objects, remembers the last effect object and
 * logs skipped messages, so that receivers share one way of handling an unknown object.
 */
#include "units/ReceiverSupport.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"

namespace km::receivers {

void Skip(int16_t id, const char* why, int32_t value)
{
    const NetMsgInfo* info = NetMsgFind(id);
    NetLogPrintf("%s (%d): %s %d, message skipped\n", info && info->name ? info->name : "?", id, why, value);
}

_OBJECT* Named(int16_t hostNumber)
{
    // A negative number means the client has no counterpart, and it must not reach MainObject.
    const int16_t number = net_clientObject(hostNumber);
    return number >= 0 ? MainObject(number) : nullptr;
}

namespace {

CObjHandle s_effect;

} // namespace

void NoteEffectObject(_OBJECT* obj)
{
    s_effect.set(obj);
}

_OBJECT* LastEffectObject()
{
    return s_effect.isAlive() ? s_effect.getObject() : nullptr;
}

_OBJECT* Current()
{
    const int16_t number = net_updateObject();
    return number >= 0 ? MainObject(number) : nullptr;
}

} // namespace km::receivers
