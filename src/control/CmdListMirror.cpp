// The client's receivers of the host's command-list messages 400, 404 and 408.
#include "control/CmdListMirror.h"

#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/NetObjects.h"
#include "objects/commands/CmdList.h"
#include "objects/store/ObjectStore.h"

#include <cstring>

namespace km {

namespace {

constexpr int32_t kLongestCmdText = 256; // with its zero

// The node the last 400 appended, named with its object so that a freed list is noticed.
_OBJECT* g_lastObject = nullptr;
// Records are reached by number, so the pointer alone cannot tell whether its slot still holds the
// same object. The uid kept here is compared with the record's present one.
uint32_t g_lastUid = 0;
CCmdNode* g_lastNode = nullptr;

// Translates the host's object number to the client's own. A negative translation, an unused
// record, and a dead or delete-marked object all give null, so the receivers need only one test.
_OBJECT* ClientObject(int16_t hostObjNr)
{
    const int16_t number = net_clientObject(hostObjNr);
    _OBJECT* obj = number >= 0 ? MainObject(number) : nullptr;
    if (!obj || obj->uid == 0xFFFFFFFFu || obj->bDead || obj->bDeleteMark)
        return nullptr;
    return obj;
}

} // namespace

bool ReceiveAddCommandToList(const uint8_t* payload, int32_t size)
{
    if (!net_bodyWhole("NETMSG_ADDCOMMANDTOLIST", NETMSG_ADDCOMMANDTOLIST, payload, size))
        return false;
    const auto m = NetMsg<NETMSG_ADDCOMMANDTOLIST>::read(payload);
    _OBJECT* obj = ClientObject(m.objNr);
    if (!obj) {
        NetLogPrintf("[E] NETMSG_ADDCOMMANDTOLIST: no object for host number %d, node dropped\n", m.objNr);
        return false;
    }
    // The node is built only after the object has been found, so the early returns above have no
    // node to dispose of.
    CCmdNode* node = ReadCmdNode(m.node.data(), m.node.size());
    if (!node)
        return false;
    CGroupCmdUtils::appendCmd(obj, node);
    CGroupCmdUtils::commitCmd(obj);
    // Object, uid and node are stored together, and only after the append: LastReceivedCmd checks
    // all three before a following 408 may set a text.
    g_lastObject = obj;
    g_lastUid = obj->uid;
    g_lastNode = node;
    return true;
}

bool ReceiveInsertCommandAfter(const uint8_t* payload, int32_t size)
{
    if (!net_bodyWhole("NETMSG_INSERTCOMMANDINTOLISTAFTER", NETMSG_INSERTCOMMANDINTOLISTAFTER, payload, size))
        return false;
    const auto m = NetMsg<NETMSG_INSERTCOMMANDINTOLISTAFTER>::read(payload);
    _OBJECT* obj = ClientObject(m.objNr);
    if (!obj) {
        NetLogPrintf("[E] NETMSG_INSERTCOMMANDINTOLISTAFTER: no object for host number %d, node dropped\n", m.objNr);
        return false;
    }
    // A negative index is stopped here and never reaches GetCommandAt; it is logged like an index
    // that finds no command.
    CCmdNode* after = m.index >= 0 ? GetCommandAt(obj, m.index) : nullptr;
    if (!after) {
        NetLogPrintf("[E] NETMSG_INSERTCOMMANDINTOLISTAFTER: no command %d in the list of object %d, node dropped\n",
                     m.index, obj->sObjNr);
        return false;
    }
    CCmdNode* node = ReadCmdNode(m.node.data(), m.node.size());
    if (!node)
        return false;
    InsertCommandIntoListAfter(node, after, obj);
    // Replaces whatever an earlier 400 or 404 left, so the next text goes to the inserted node.
    g_lastObject = obj;
    g_lastUid = obj->uid;
    g_lastNode = node;
    return true;
}

bool ReceiveSetCmdString(const uint8_t* payload, int32_t size)
{
    if (!net_bodyWhole("NETMSG_SETCMDSTRING256", NETMSG_SETCMDSTRING256, payload, size))
        return false;
    const auto m = NetMsg<NETMSG_SETCMDSTRING256>::read(payload);
    const auto n = static_cast<int32_t>(m.text.size());
    const auto* text = reinterpret_cast<const char*>(m.text.data());
    CCmdNode* node = LastReceivedCmd();
    if (!node) {
        NetLogPrintf("[E] NETMSG_SETCMDSTRING256: no node received before it, text dropped\n");
        return false;
    }
    // setText gets no length, so a zero must lie within the n bytes. With n = 5, "abcd" and its
    // zero pass; with n = 4 the same letters lack the zero and the text is dropped.
    if ((m.slot != 1 && m.slot != 2) || n < 1 || n > kLongestCmdText ||
        std::memchr(text, 0, static_cast<size_t>(n)) == nullptr) {
        NetLogPrintf("[E] NETMSG_SETCMDSTRING256: text %d of %d bytes is damaged, dropped\n", m.slot, n);
        return false;
    }
    node->setText(m.slot, text);
    return true;
}

CCmdNode* LastReceivedCmd()
{
    // The uid is compared before the command list is used, so a reused record's list is not
    // searched for the old node.
    if (!g_lastNode || !g_lastObject || g_lastObject->uid != g_lastUid)
        return nullptr;
    // The object may have outlived the node. Looking the node up in the present list keeps a
    // removed one from being returned.
    if (IndexOfCommand(g_lastObject->cmdGroupMembership.pCmdList, g_lastNode) < 0)
        return nullptr;
    return g_lastNode;
}

void ResetCmdListMirror()
{
    g_lastObject = nullptr;
    g_lastUid = 0;
    g_lastNode = nullptr;
}

void InstallCmdListMirror()
{
    // The message starts with its 2-byte id, while the receivers expect the payload, hence msg +
    // 2. Their result is dropped here; a failure leaves no trace beyond the log.
    net_setHandler(false, NETMSG_ADDCOMMANDTOLIST, [](const NetMsgContext&, const uint8_t* msg, int32_t size) {
        ReceiveAddCommandToList(msg + 2, size);
    });
    net_setHandler(false, NETMSG_INSERTCOMMANDINTOLISTAFTER,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t size) {
                       ReceiveInsertCommandAfter(msg + 2, size);
                   });
    net_setHandler(false, NETMSG_SETCMDSTRING256, [](const NetMsgContext&, const uint8_t* msg, int32_t size) {
        ReceiveSetCmdString(msg + 2, size);
    });
}

} // namespace km
