// Command nodes: one order step of a group's command list, its kinds and its 92-byte stored form.
#pragma once
#include "kmgen_lib/StoredRecord.h"
#include "objects/record/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

class CObjectList;

// GROUPCMD kinds (1-252; 6 and 150 have no name).
enum : int16_t
{
    GROUPCMD_GO = 1,
    GROUPCMD_GO_LAND = 2,
    GROUPCMD_GO_IMMEDIATE = 3,
    GROUPCMD_CUTPATH = 4,
    GROUPCMD_ATTACK_REPRESS = 5,
    GROUPCMD_WAITFORPARTYLOCK = 6, // no name of its own: waits while the party's lock flag is 1
    GROUPCMD_BUILDBUILDING = 7,
    GROUPCMD_WAIT = 8,
    GROUPCMD_BEAMUNITSUP = 9,
    GROUPCMD_UNLOAD = 10,
    GROUPCMD_GO_TORESOURCE = 11,
    GROUPCMD_GO_TOEXTRACTORSTATION = 12,
    GROUPCMD_ISLASTMOVEMENTMAINCOMMAND = 13,
    GROUPCMD_ANALYZETECHNOLOGY = 14,
    GROUPCMD_DELIVERTECHNOLOGY = 15,
    GROUPCMD_SETBUILDING = 16,
    GROUPCMD_REPAIRUNIT = 17,
    GROUPCMD_HALT = 18,
    GROUPCMD_UNHALT = 19,
    GROUPCMD_ISLASTCOMMAND = 20,
    GROUPCMD_EXTRACT = 21,
    GROUPCMD_DELIVERRESOURCE = 22,
    GROUPCMD_LOCKEXTRACTORSTATION = 23,
    GROUPCMD_UNLOCKEXTRACTORSTATION = 24,
    GROUPCMD_DECONSTRUCT = 25,
    GROUPCMD_QUEUEME = 26,
    GROUPCMD_ISFIRSTINQUEUE = 27,
    GROUPCMD_SWITCHALTMODE = 30,
    GROUPCMD_WAITFOROTHERS = 31,
    GROUPCMD_ISINMOVEABLEOPMODE = 32,
    GROUPCMD_SETGROUNDTARGET = 33,
    GROUPCMD_JMP_PATROLBEGIN = 40,
    GROUPCMD_SETDESTINATION_TOFIRSTOBJECT = 50,
    GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT = 51,
    GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT = 52,
    GROUPCMD_NOP = 60,
    GROUPCMD_IDLE = 61,
    GROUPCMD_WAITFORTRIGGER = 70,
    GROUPCMD_FIRETRIGGER = 71,
    GROUPCMD_GROUPTO = 80,
    GROUPCMD_SETFORMATION = 81,
    GROUPCMD_ENDCOMMANDS = 90,
    GROUPCMD_CONTINUE = 91,
    GROUPCMD_WAITFORDISTANCE = 92,
    GROUPCMD_WAITFORPATHCOMPLETE = 93,
    GROUPCMD_ISINRANGE = 94,
    GROUPCMD_JMP = 100,
    GROUPCMD_JMP_ONSTATE = 101,
    GROUPCMD_JMP_ONSTATE_MAINCMD = 102,
    GROUPCMD_JMP_MAINCMD = 103,
    GROUPCMD_JMP_ONSTATE_LABEL = 104,
    GROUPCMD_JMP_LABEL = 105,
    GROUPCMD_ALL_JMP_ONSTATE = 110,
    GROUPCMD_RECOMPUTEFORMATION = 120,
    GROUPCMD_ASSIGNGETROUTETIX = 121,
    GROUPCMD_LOCKFORTHREAD = 122,
    GROUPCMD_DODGEBUILDINGS = 123,
    GROUPCMD_CHECKMAPTHERE = 124,
    GROUPCMD_ENTER = 130,
    GROUPCMD_CASTEVENT = 140,
    GROUPCMD_SETDME = 141,
    GROUPCMD_CHECKFOOTPRINT = 150, // no name of its own: the footprint test at the first path point
    GROUPCMD_ASSIGNNEXTTARGET = 200,
    GROUPCMD_GO_ATTACKPOS = 201,
    GROUPCMD_ATTACK = 202,
    GROUPCMD_CHECKFORFOE = 203,
    GROUPCMD_SQUADACTION = 250,
    GROUPCMD_SQUADACTION_ISFINISHED = 251,
    GROUPCMD_SQUADACTION_ISPOSSIBLE = 252,
};
constexpr int16_t kGroupCmdKinds = 252;

// The name of a kind ("GROUPCMD_GO"); null for a kind without one.
const char* GroupCmdName(int32_t kind);

// Bits of a node's lCmdFlags.
constexpr uint32_t CMDNODE_MAIN = 0x2;        // a step the player gave
constexpr uint32_t CMDNODE_PARAM_A = 0x4;     // sParamA .. sParamD given
constexpr uint32_t CMDNODE_PARAM_B = 0x8;
constexpr uint32_t CMDNODE_PARAM_C = 0x10;
constexpr uint32_t CMDNODE_PARAM_D = 0x20;
constexpr uint32_t CMDNODE_ORDERSTART = 0x40; // first node of an order
constexpr uint32_t CMDNODE_POSITION = 0x80;   // its destination is where the group stands afterwards
constexpr uint32_t CMDNODE_LASTING = 0x100;   // stays current until its wait ends
constexpr uint32_t CMDNODE_TARGETMARK = 0x200;
constexpr uint32_t CMDNODE_BARRIER = 0x400;
constexpr uint32_t CMDNODE_ONESHOT = 0x800;
constexpr uint32_t CMDNODE_DONE = 0x1000;
constexpr uint32_t CMDNODE_LABEL = 0x2000;
constexpr uint32_t CMDNODE_SETGROUPPOS = 0x4000; // a move that also sets the group's position and facing

// A parameter that is not given.
constexpr int16_t kCmdParamNone = -32768;

// One node of a command list. The order routines know the same fields under the names in the
// comments; the stored form (packages 400 and 404, save games) is kCmdNodeRecord.
struct CCmdNode
{
    int16_t sCmd = 0;        // sCode: the GROUPCMD kind
    int16_t sCmdId = -1;     // sAux
    uint32_t lCmdFlags = 0;  // lFlags
    int32_t lParamX = 0;     // lX: the node's own point
    int32_t lParamY = 0;     // lY
    int32_t lDestX = 0;      // lTargetX: destination
    int32_t lDestY = 0;      // lTargetY
    int32_t lDest2X = 0;     // lAltX: secondary destination
    int32_t lDest2Y = 0;     // lAltY
    int32_t lMarkX = -1;     // lLineX: the way mark on the map; -1 none
    int32_t lMarkY = -1;     // lLineY
    int32_t lRange = 0;      // lStopShort
    int16_t sParamA = 0;     // sParam[0]
    int16_t sParamB = 0;     // sParam[1]
    int16_t sParamC = 0;     // sParam[2]
    int16_t sParamD = 90;    // sParam[3]
    int32_t lParamE = 0;     // lGoid
    CObjectList* pCmdObjects = nullptr; // lValue: owned
    CObjHandle hCmdTarget;   // hTarget
    int32_t alReserved[2] = {}; // hTarget2: carried as it is
    char* pszText1 = nullptr; // owned (StrDupMem), at most 255 characters
    char* pszText2 = nullptr;
    CCmdNode* pNext = nullptr;
    CCmdNode* pPrev = nullptr;

    CCmdNode() = default;
    CCmdNode(const CCmdNode&) = delete;
    CCmdNode& operator=(const CCmdNode&) = delete;
    // Frees the object list and the texts.
    ~CCmdNode();

    // Replaces text 1 or 2 with a copy of at most 255 characters (null clears it).
    void setText(int slot, const char* text);
    const char* text(int slot) const { return slot == 1 ? pszText1 : slot == 2 ? pszText2 : nullptr; }
};

// The object list and uid of a handle as it is stored: i16 number, two zero bytes, u32 uid.
inline constexpr auto kCmdTargetRecord = rec::record<CObjHandle>(
    "hCmdTarget", rec::field("sObjNr", &CObjHandle::sObjNr), rec::pad<2>(), rec::field("uid", &CObjHandle::uid));

// The 92-byte stored node: pointer slots are written 0 and never read; the 8 bytes at 68 are
// carried as they are.
inline constexpr auto kCmdNodeRecord = rec::record<CCmdNode>(
    "CCmdNode", rec::field("sCmd", &CCmdNode::sCmd), rec::field("sCmdId", &CCmdNode::sCmdId),
    rec::field("lCmdFlags", &CCmdNode::lCmdFlags), rec::field("lParamX", &CCmdNode::lParamX),
    rec::field("lParamY", &CCmdNode::lParamY), rec::field("lDestX", &CCmdNode::lDestX),
    rec::field("lDestY", &CCmdNode::lDestY), rec::field("lDest2X", &CCmdNode::lDest2X),
    rec::field("lDest2Y", &CCmdNode::lDest2Y), rec::field("lMarkX", &CCmdNode::lMarkX),
    rec::field("lMarkY", &CCmdNode::lMarkY), rec::field("lRange", &CCmdNode::lRange),
    rec::field("sParamA", &CCmdNode::sParamA), rec::field("sParamB", &CCmdNode::sParamB),
    rec::field("sParamC", &CCmdNode::sParamC), rec::field("sParamD", &CCmdNode::sParamD),
    rec::field("lParamE", &CCmdNode::lParamE), rec::constant<uint32_t>("pCmdObjects", 0),
    rec::nested("hCmdTarget", &CCmdNode::hCmdTarget, kCmdTargetRecord),
    rec::field("alReserved", &CCmdNode::alReserved), rec::constant<uint32_t>("pszText1", 0),
    rec::constant<uint32_t>("pszText2", 0), rec::constant<uint32_t>("pNext", 0),
    rec::constant<uint32_t>("pPrev", 0));
static_assert(kCmdNodeRecord.size == 92);
constexpr size_t kCmdNodeStoredSize = kCmdNodeRecord.size;

// A new node: kind, own point and object list; id -1, marks -1, target -1, sParamD 90, all else 0.
CCmdNode* NewCmdNode(int16_t kind, int32_t x, int32_t y, CObjectList* objects);
// Writes the node's stored form into out[0 .. 92).
void WriteCmdNode(const CCmdNode& node, uint8_t* out);
// A new node from a stored form; object list, texts and links null, a target number outside the
// main pool taken as none. Null when fewer than 92 bytes are there.
CCmdNode* ReadCmdNode(const uint8_t* in, size_t available);

} // namespace km
