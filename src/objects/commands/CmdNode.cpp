// Command nodes: creation, owned parts, names of the kinds and the stored form.
#include "objects/commands/CmdNode.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/StrDupMem.h"

#include <cstring>
#include <string>

namespace km {

namespace {

// Creates, frees and stores the nodes of a command list and gives their kinds printable names. A
// node starts in NewCmdNode or ReadCmdNode, both of which hand a heap object to the caller, and
// its destructor frees the object list and the two texts. The stored form goes through
// kCmdNodeRecord in both directions, so a node read back has its numbers but no object list, texts
// or links.
struct KindName
{
    int16_t kind;
    const char* name;
};

constexpr KindName kKindNames[] = {
    {1, "GROUPCMD_GO"},
    {2, "GROUPCMD_GO_LAND"},
    {3, "GROUPCMD_GO_IMMEDIATE"},
    {4, "GROUPCMD_CUTPATH"},
    {5, "GROUPCMD_ATTACK_REPRESS"},
    {7, "GROUPCMD_BUILDBUILDING"},
    {8, "GROUPCMD_WAIT"},
    {9, "GROUPCMD_BEAMUNITSUP"},
    {10, "GROUPCMD_UNLOAD"},
    {11, "GROUPCMD_GO_TORESOURCE"},
    {12, "GROUPCMD_GO_TOEXTRACTORSTATION"},
    {13, "GROUPCMD_ISLASTMOVEMENTMAINCOMMAND"},
    {14, "GROUPCMD_ANALYZETECHNOLOGY"},
    {15, "GROUPCMD_DELIVERTECHNOLOGY"},
    {16, "GROUPCMD_SETBUILDING"},
    {17, "GROUPCMD_REPAIRUNIT"},
    {18, "GROUPCMD_HALT"},
    {19, "GROUPCMD_UNHALT"},
    {20, "GROUPCMD_ISLASTCOMMAND"},
    {21, "GROUPCMD_EXTRACT"},
    {22, "GROUPCMD_DELIVERRESOURCE"},
    {23, "GROUPCMD_LOCKEXTRACTORSTATION"},
    {24, "GROUPCMD_UNLOCKEXTRACTORSTATION"},
    {25, "GROUPCMD_DECONSTRUCT"},
    {26, "GROUPCMD_QUEUEME"},
    {27, "GROUPCMD_ISFIRSTINQUEUE"},
    {30, "GROUPCMD_SWITCHALTMODE"},
    {31, "GROUPCMD_WAITFOROTHERS"},
    {32, "GROUPCMD_ISINMOVEABLEOPMODE"},
    {33, "GROUPCMD_SETGROUNDTARGET"},
    {40, "GROUPCMD_JMP_PATROLBEGIN"},
    {50, "GROUPCMD_SETDESTINATION_TOFIRSTOBJECT"},
    {51, "GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT"},
    {52, "GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT"},
    {60, "GROUPCMD_NOP"},
    {61, "GROUPCMD_IDLE"},
    {70, "GROUPCMD_WAITFORTRIGGER"},
    {71, "GROUPCMD_FIRETRIGGER"},
    {80, "GROUPCMD_GROUPTO"},
    {81, "GROUPCMD_SETFORMATION"},
    {90, "GROUPCMD_ENDCOMMANDS"},
    {91, "GROUPCMD_CONTINUE"},
    {92, "GROUPCMD_WAITFORDISTANCE"},
    {93, "GROUPCMD_WAITFORPATHCOMPLETE"},
    {94, "GROUPCMD_ISINRANGE"},
    {100, "GROUPCMD_JMP"},
    {101, "GROUPCMD_JMP_ONSTATE"},
    {102, "GROUPCMD_JMP_ONSTATE_MAINCMD"},
    {103, "GROUPCMD_JMP_MAINCMD"},
    {104, "GROUPCMD_JMP_ONSTATE_LABEL"},
    {105, "GROUPCMD_JMP_LABEL"},
    {110, "GROUPCMD_ALL_JMP_ONSTATE"},
    {120, "GROUPCMD_RECOMPUTEFORMATION"},
    {121, "GROUPCMD_ASSIGNGETROUTETIX"},
    {122, "GROUPCMD_LOCKFORTHREAD"},
    {123, "GROUPCMD_DODGEBUILDINGS"},
    {124, "GROUPCMD_CHECKMAPTHERE"},
    {130, "GROUPCMD_ENTER"},
    {140, "GROUPCMD_CASTEVENT"},
    {141, "GROUPCMD_SETDME"},
    {200, "GROUPCMD_ASSIGNNEXTTARGET"},
    {201, "GROUPCMD_GO_ATTACKPOS"},
    {202, "GROUPCMD_ATTACK"},
    {203, "GROUPCMD_CHECKFORFOE"},
    {250, "GROUPCMD_SQUADACTION"},
    {251, "GROUPCMD_SQUADACTION_ISFINISHED"},
    {252, "GROUPCMD_SQUADACTION_ISPOSSIBLE"},
};

constexpr size_t kMaxNodeText = 255;

} // namespace

// Searches the table from the top and compares as int32_t, so a wide value is not cut down to a
// valid kind: 65537 gives null, not the name of kind 1. Callers that print the result must handle
// null.
const char* GroupCmdName(int32_t kind)
{
    for (const KindName& k : kKindNames)
        if (k.kind == kind)
            return k.name;
    return nullptr;
}

CCmdNode::~CCmdNode()
{
    // The node owns its object list, so one list must not be given to two nodes.
    if (pCmdObjects)
        pCmdObjects->destroy();
    StrDupMemReplace(nullptr, pszText1);
    StrDupMemReplace(nullptr, pszText2);
}

void CCmdNode::setText(int slot, const char* text)
{
    char*& holder = slot == 1 ? pszText1 : pszText2;
    if (slot != 1 && slot != 2)
        return;
    if (!text) {
        StrDupMemReplace(nullptr, holder);
        return;
    }
    // The copy is made before the old text is released, so text may point into the node's own
    // string. strnlen stops at 255, so a text of 300 characters keeps its first 255.
    const std::string cut(text, strnlen(text, kMaxNodeText));
    StrDupMemReplace(cut.c_str(), holder);
}

// Takes over objects, which may be null. The node is not linked into a list here; pNext and pPrev
// stay null.
CCmdNode* NewCmdNode(int16_t kind, int32_t x, int32_t y, CObjectList* objects)
{
    auto* node = new CCmdNode;
    node->sCmd = kind;
    node->lParamX = x;
    node->lParamY = y;
    node->pCmdObjects = objects;
    return node;
}

void WriteCmdNode(const CCmdNode& node, uint8_t* out)
{
    kCmdNodeRecord.write(node, out);
}

CCmdNode* ReadCmdNode(const uint8_t* in, size_t available)
{
    // The size is checked before anything is allocated, so a short buffer leaves nothing to free.
    if (!in || available < kCmdNodeStoredSize)
        return nullptr;
    auto* node = new CCmdNode;
    kCmdNodeRecord.read(*node, in, available);
    // Stored data can hold any 16-bit number. Values from -1 to kMainObjects - 1 are kept, and the
    // rest become -1 so that later lookups do not index outside the main pool.
    if (node->hCmdTarget.sObjNr < -1 || node->hCmdTarget.sObjNr >= kMainObjects)
        node->hCmdTarget.sObjNr = -1;
    return node;
}

} // namespace km
