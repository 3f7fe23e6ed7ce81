// Every message id with its log name and payload size; the package reader, the log and the senders
// all take sizes from here.
#include "net/NetMsgCatalogue.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetShell.h"

#include <algorithm>
#include <cstdio>

namespace {

using R = NetMsgSizeRule;
using U = NetMsgUse;
using L = NetMsgLogForm;

constexpr NetMsgInfo Msg(int16_t id, const char* name, int32_t size, U use = U::Used, L log = L::Name)
{
    return NetMsgInfo{id, name, R::Fixed, size, 0, 0, use, log};
}

constexpr NetMsgInfo Nameless(int16_t id, int32_t size)
{
    return NetMsgInfo{id, nullptr, R::Fixed, size, 0, 0, U::Used, L::Unknown};
}

constexpr NetMsgInfo Counted(int16_t id, const char* name, int32_t base, int16_t unit, int16_t lengthOffset)
{
    return NetMsgInfo{id, name, R::Counted, base, unit, lengthOffset, U::Used, L::Name};
}

constexpr U kSpare = U::NeitherSentNorExecuted;
constexpr U kNotRun = U::NotExecuted;

// clang-format off
constexpr NetMsgInfo kCatalogue[] = {
    // Session and lobby
    Msg(1, "NETMSG_PLAYERINFO", 576),
    Msg(2, "NETMSG_NEWPLAYER", 72),
    Msg(3, "NETMSG_SENDSINGLEPLAYER", 74),
    Msg(4, "NETMSG_REQUESTPROCESSED", 6),
    Msg(5, "NETMSG_STARTLEVEL", 4),
    NetMsgInfo{6, nullptr, R::Fixed, 0, 0, 0, U::Used, L::LogMark},
    Msg(7, "NETMSG_REQUESTREADY", 4),
    Msg(8, "NETMSG_CLIENTREADY", 2),
    Msg(9, "NETMSG_STARTSESSION", 512),
    Msg(10, "NETMSG_PLAYERREADY", 6),
    Msg(11, "NETMSG_REQUESTSTARTSESSION", 256),
    Msg(12, "NETMSG_LEAVESESSION", 2),
    Msg(13, "NETMSG_KILLSESSION", 0),
    Msg(14, "NETMSG_REQUESTSESSIONNAME", 0),
    Msg(15, "NETMSG_SETSESSIONNAME", 64),
    Msg(16, "NETMSG_SENDPLAYERID", 2),
    Counted(17, "NETMSG_TALKTO", 6, 1, 4),
    Msg(18, "NETMSG_SETINPUTMODE", 4),
    Counted(19, "NETMSG_CUSTOM", 6, 1, 4),
    Nameless(20, 0),
    Nameless(21, 0),
    Nameless(22, 0),
    // Package frame
    Msg(30, "NETMSG_PACKAGEBEGIN", 4),
    Msg(31, "NETMSG_PACKAGEEND", 0),
    // Parties
    Msg(32, "NETMSG_SETPARTYRESOURCES", 18),
    Msg(33, "NETMSG_ADDCHIPTOPARTY", 8, kSpare),
    Msg(34, "NETMSG_DELETECHIPFROMPARTY", 6, kSpare),
    Msg(35, "NETMSG_SETCHIPSTATUS", 44, kSpare),
    Msg(36, "NETMSG_ADDTECHPOINTS", 4, kSpare),
    Msg(37, "NETMSG_TRANSFERTECHPOINT", 6, kSpare),
    Msg(38, "NETMSG_REQ_CHIPANALYSING", 6, kSpare),
    Msg(39, "NETMSG_ANALYSECHIP", 6, kSpare),
    Msg(40, "NETMSG_SETWIREMAPDATA", 10246, kSpare),
    Msg(41, "NETMSG_SETPARTYSUPPLY", 4),
    Msg(42, "NETMSG_SETPARTYSUPPLYBOUND", 4),
    Msg(43, "NETMSG_SETPARTYRELATION", 6),
    Msg(44, "NETMSG_SETPARTYRACE", 4),
    Msg(45, "NETMSG_SETPARTYPOWERSUPPLY", 4),
    Msg(46, "NETMSG_BUILDCOMPLEX", 143),
    Msg(47, "NETMSG_ADDBUILDEFFECT", 6),
    Msg(48, "NETMSG_UPGRADEUPGRADESLOT", 8),
    Msg(49, "NETMSG_ADDGHOSTBUILDING", 12),
    // Objects and the world
    Msg(50, "NETMSG_DELETEALLOBJECTS", 0),
    Msg(51, "NETMSG_ADDOBJECT", 16, U::Used, L::AddObject),
    Msg(52, "NETMSG_DELETEOBJECT", 2),
    Msg(54, "NETMSG_ADDSHOTOBJECT", 50),
    Msg(55, "NETMSG_GETOBJECTBACKGROUND", 2, kSpare),
    Msg(56, "NETMSG_STARTOBJECTANIMATION", 14),
    Msg(58, "NETMSG_OBJECTHIT", 2),
    Msg(59, "NETMSG_RESETDRIVEDIRTIX", 2, kSpare),
    Msg(60, "NETMSG_DELETEALLTILES", 2),
    Msg(61, "NETMSG_SHIELDON", 2, kSpare),
    Msg(62, "NETMSG_DO_ANIMSTART", 12),
    Msg(63, "NETMSG_DO_ANIMINIT", 6),
    Msg(64, "NETMSG_SETCOMPLEXTYPE", 4),
    Msg(67, "NETMSG_STARTOBJECTDYING", 10),
    Msg(68, "NETMSG_KILLOBJECT", 4),
    Msg(69, "NETMSG_DESTROYYOURSELF", 2),
    Msg(70, "NETMSG_RESETRELOADTIX", 2),
    Msg(71, "NETMSG_SETGAMESPEED", 8),
    Msg(72, "NETMSG_SETSCROLLCENTERPOS", 10),
    Msg(73, "NETMSG_PAUSEGAME", 8),
    Msg(74, "NETMSG_SETINMENU", 4),
    Msg(75, "NETMSG_PARTYCOLORSRESET", 0),
    Msg(76, "NETMSG_PARTYCOLORSSET", 6),
    Msg(77, "NETMSG_CAMERAMOVETO", 8),
    Msg(78, "NETMSG_SETCINESCOPE", 2),
    Msg(79, "NETMSG_ADDUNITSFORFREE", 4),
    Msg(80, "NETMSG_ADDBGMOD", 14, kSpare),
    Msg(81, "NETMSG_ADDBGOBJECT", 6, kSpare),
    // Panels and game events
    Counted(90, "NETMSG_CONTENTLOG_ADDROW", 4, 1, 2),
    Msg(91, "NETMSG_DIALOG_SETICON", 2),
    Msg(92, "NETMSG_DIALOG_END", 0),
    Msg(93, "NETMSG_CONTENTLOG_CLEAR", 2),
    Msg(94, "NETMSG_CONTENTLOG_DISMISS", 2),
    Msg(95, "NETMSG_CONTENTLOG_FREEZE", 4),
    Msg(99, "NETMSG_ADDGAMEEVENT", 18),
    // Command groups, locks and selection
    Msg(100, "NETMSG_APPENDCMDGROUP", 4),
    Msg(101, "NETMSG_RELEASEFROMCMDGROUP", 2),
    Msg(102, "NETMSG_LOCKOBJECT", 4, U::Used, L::LockObject),
    Msg(103, "NETMSG_UNLOCKOBJECT", 6),
    Msg(104, "NETMSG_GROUPOBJECTS", 6),
    Msg(105, "NETMSG_SELECTOBJECT", 6),
    Msg(108, "NETMSG_SETALLDIRECTIONS", 4),
    Msg(120, "NETMSG_SETFORMATIONPOS", 6),
    Msg(121, "NETMSG_SETFORMATIONDATA", 6),
    // Status effects, level and screen
    Msg(150, "NETMSG_ASSIGNOBJECTEFFECTS", 6),
    Msg(151, "NETMSG_DEASSIGNOBJECTEFFECTS", 6),
    Msg(152, "NETMSG_SETCURRBUILDSTATUS", 6),
    Msg(160, "NETMSG_INITEND", 0),
    Msg(161, "NETMSG_SETLEVEL", 4),
    Msg(162, "NETMSG_REQUESTLEVEL", 0),
    Msg(163, "NETMSG_SCREENCMD", 10),
    // Paths, collections and resource networks
    Counted(170, "NETMSG_ADDNAVPOINTS", 4, 8, 2),
    Msg(171, "NETMSG_CUTPATH", 8),
    Msg(172, "NETMSG_FREENAVPOINTS", 2),
    Msg(173, "NETMSG_SETPATHPOS", 6, U::Used, L::SetPathPos),
    Msg(175, "NETMSG_COL_ADD", 6),
    Msg(176, "NETMSG_COL_REMOVE", 6),
    Msg(177, "NETMSG_COL_CLEAR", 4),
    Msg(178, "NETMSG_COL_REMOVE", 6),
    Msg(179, "NETMSG_COL_COLLAPSE", 4),
    Msg(180, "NETMSG_NW_ADDOBJECT", 10),
    Msg(181, "NETMSG_NW_DELETEOBJECT", 2),
    Msg(182, "NETMSG_NW_UPDATE", 18),
    // Parameter entries, weapon, build grid and fog
    Msg(190, "NETMSG_GPE_ADD", 14),
    Msg(191, "NETMSG_GPE_REMOVE", 4),
    Msg(192, "NETMSG_GPE_SETVALUE", 7),
    Msg(195, "NETMSG_SETWEAPONDATA", 8),
    Msg(198, "NETMSG_SETBUILDGRID", 10),
    Msg(199, "NETMSG_OPENFOW", 14),
    // Player requests
    Msg(200, "NETMSG_ITIF_NEWDESTINATION", 10),
    Msg(201, "NETMSG_ITIF_NEWDESTINATION_LINE", 10),
    Msg(202, "NETMSG_ITIF_NEWTARGET", 12),
    Msg(203, "NETMSG_ITIF_NEWTARGET_CIRCLE", 18),
    Msg(204, "NETMSG_ITIF_NEWFACTORYDESTINATION", 16),
    Msg(205, "NETMSG_ITIF_BUILDBUILDING", 12),
    Msg(206, "NETMSG_ITIF_NEWFOUNTAINTOOCCUPY", 8),
    Msg(207, "NETMSG_ITIF_TRANSPORTERTOUNITS", 14),
    Msg(208, "NETMSG_ITIF_TRANSPORTERUNLOADING", 6),
    Msg(209, "NETMSG_ITIF_EXTRACTORTOSTATION", 12),
    Nameless(210, 2),
    Msg(211, "NETMSG_ITIF_CONTINUEBUILDING", 12),
    Msg(212, "NETMSG_ITIF_DECONSTRUCT", 12),
    Msg(213, "NETMSG_ITIF_ENTERTRANSPORTER", 12),
    Msg(214, "NETMSG_ITIF_ENTERHUB", 12),
    Msg(215, "NETMSG_ITIF_REPAIRUNIT", 12),
    Msg(216, "NETMSG_ITIF_RECTSELECT", 6),
    Msg(217, "NETMSG_ITIF_DESELECT", 2),
    Msg(218, "NETMSG_SQUADSTOP", 2),
    Msg(219, "NETMSG_SQUADACTION", 6),
    Counted(220, "NETMSG_CLIENTPRESELECT", 4, 6, 2),
    Msg(221, "NETMSG_CLIENTTELLVIEWPORT", 10),
    // Object timers
    Msg(230, "NETMSG_TIMER_START", 8),
    Msg(231, "NETMSG_TIMER_STOP", 3),
    Msg(232, "NETMSG_TIMER_PAUSE", 3),
    Msg(233, "NETMSG_TIMER_RESUME", 3),
    // Build lists, upgrades and object actions
    Msg(250, "NETMSG_ADDUNIT2BUILDLIST", 4),
    Msg(251, "NETMSG_SUBUNITFROMBUILDLIST", 4),
    Msg(255, "NETMSG_SETPREFERREDTARGETGROUP", 8),
    Msg(256, "NETMSG_BUYUPGRADE", 8),
    Msg(257, "NETMSG_SETUPGRADESTATE", 6),
    Msg(258, "NETMSG_SETGROUNDTARGET", 12),
    Nameless(259, 12),
    Msg(260, "NETMSG_SETPREFERREDTARGET", 12),
    Msg(269, "NETMSG_SETOBJECTLONG", 7),
    Msg(270, "NETMSG_SETVISIBLEFORPARTY", 10),
    Nameless(271, 8),
    Nameless(272, 6),
    Msg(273, "NETMSG_RELEASESQUAD", 8),
    Msg(274, "NETMSG_CLICKSPECIALACTION", 8),
    Msg(275, "NETMSG_BUYSILOROCKET", 2),
    Msg(276, "NETMSG_RELEASEALLUNITS", 6),
    Msg(277, "NETMSG_DECONSTRUCTBUILDING", 6),
    // Height, command lists and movement
    Msg(300, "NETMSG_LOBJ_SETOBJHEIGHT", 2),
    Msg(400, "NETMSG_ADDCOMMANDTOLIST", 94),
    Msg(401, "NETMSG_GOTONEXTGROUPCOMMAND", 2, kSpare),
    Msg(402, "NETMSG_GOTOPREVIOUSGROUPCOMMAND", 2, kSpare),
    Msg(403, "NETMSG_ADDCOMMANDTOLIST_DEI", 94),
    Msg(404, "NETMSG_INSERTCOMMANDINTOLISTAFTER", 96),
    Msg(405, "NETMSG_INSERTASAPCOMMANDINTOLIST", 94),
    Msg(406, "NETMSG_FREECMDLIST", 2),
    Msg(407, "NETMSG_CHANGECOMMAND", 10),
    Counted(408, "NETMSG_SETCMDSTRING256", 4, 1, 2),
    Nameless(450, 2),
    Msg(451, "NETMSG_SETPOSITION_IMM", 6),
    // Object state
    Msg(500, "NETMSG_HOSTOBJUPDATE", 2),
    Msg(502, "NETMSG_SETPOSITION", 8),
    Msg(503, "NETMSG_SETDIRECTIONS", 2),
    Msg(504, "NETMSG_SETDRIVEDIRECTIONWANTED", 2),
    Msg(505, "NETMSG_SETAIMDIRECTIONWANTED", 2),
    Msg(506, "NETMSG_DRIVETODESTINATION", 4),
    Msg(508, "NETMSG_AIMONOBJECT", 2),
    Msg(509, "NETMSG_SETNORMALSPEEDWANTED", 4),
    Msg(510, "NETMSG_SPEED_0", 0),
    Msg(512, "NETMSG_SETDRAWINTOBGNOW", 0, kSpare),
    Msg(513, "NETMSG_SETOBJHEIGHTWANTED", 2, U::Used, L::HeightWanted),
    Msg(514, "NETMSG_SETSCNT", 4, U::Used, L::SetScnt),
    Msg(515, "NETMSG_SETSELECTABLE", 2),
    Msg(516, "NETMSG_SETABILITIES", 2),
    Msg(517, "NETMSG_SETENERGY", 2),
    Msg(518, "NETMSG_SETMAXENERGY", 2),
    Msg(519, "NETMSG_SETATTRS3", 4),
    Msg(520, "NETMSG_SETOPERATINGMODE", 2),
    Msg(521, "NETMSG_SETCURRENTWEAPON", 2),
    Msg(522, "NETMSG_SETCHANGEAIMDIRSPEED", 2),
    Msg(523, "NETMSG_SETCHANGEDRIVEDIRSPEED", 2),
    Msg(524, "NETMSG_SETAIMHEIGHTDIFFERENCE", 4),
    Msg(525, "NETMSG_SETSIGHTRANGE", 4),
    Msg(526, "NETMSG_INITBGOBJECT", 0),
    Msg(527, "NETMSG_SETPROGRESSFACTOR", 4),
    Msg(528, "NETMSG_SETPARENT", 2),
    Msg(529, "NETMSG_SETOBJHEIGHT", 2),
    Msg(530, "NETMSG_SETATTRS4", 4),
    Msg(531, "NETMSG_SETGPESPEEDFACTOR", 4),
    // Occupancy map and map
    Msg(600, "NETMSG_ORCOLLISIONMAP", 14),
    Msg(601, "NETMSG_ANDCOLLISIONMAP", 14),
    Msg(602, "NETMSG_SETTERRITORY", 10, kNotRun),
    Msg(603, "NETMSG_REFRESHFOWMAP", 0, kNotRun),
    Msg(604, "NETMSG_OPENOBJECTFOG", 2, kNotRun),
    Msg(605, "NETMSG_RESETFOWMAP", 2, kNotRun),
    Msg(606, "NETMSG_MODIFYMAP", 12, kNotRun),
    // Videos
    Msg(700, "NETMSG_DEFINEIGV", 268),
    Msg(701, "NETMSG_LOADIGV", 2),
    Msg(702, "NETMSG_STARTIGV", 2),
    // Sound
    Msg(800, "NETMSG_PLAYSOUND", 8),
    Msg(801, "NETMSG_PLAYSOUNDLOOPED", 4),
    Msg(802, "NETMSG_STOPLOOPEDSOUND", 4),
    Msg(803, "NETMSG_LOADWAVE", 262, kNotRun),
    Msg(804, "NETMSG_SNDFADEOUT", 6),
    Msg(805, "NETMSG_SNDFADEIN", 6),
    Counted(806, "NETMSG_SNDLOADSTREAM", 12, 1, 10),
    Msg(807, "NETMSG_SNDSTART", 6),
    Msg(808, "NETMSG_VOLFADER_FADETO", 10),
    // Effect objects and object effects
    Msg(900, "NETMSG_ADDSHOCKWAVE", 34),
    Msg(901, "NETMSG_ADD3DANIMATION", 20, kNotRun),
    Msg(902, "NETMSG_ADDANIMATION...", 16),
    Msg(903, "NETMSG_ADDANIMATION_EXT", 26),
    Msg(904, "NETMSG_ADDANIM_FLASHFADINGOUT", 16, kNotRun),
    Msg(950, "NETMSG_ADDOTAO", 6),
    Msg(951, "NETMSG_ADDOTAO_PARAM", 10),
    Msg(952, "NETMSG_SETOTAOPARENT", 2),
    Msg(970, "NETMSG_FXE_CAST", 4),
    Msg(971, "NETMSG_FXE_STOP", 4),
    Msg(972, "NETMSG_FXE_CAST_FREE", 12),
    Msg(975, "NETMSG_DME_SET", 6),
    Msg(976, "NETMSG_DME_RESET", 2),
    Msg(980, "NETMSG_EMITTER_START", 6),
    Msg(981, "NETMSG_EMITTER_STOP", 4),
    Msg(982, "NETMSG_PEMITTER_START", 6),
    Msg(983, "NETMSG_PEMITTER_STOP", 4),
    Msg(990, "NETMSG_ANIMSTATE_SET", 4),
    Msg(991, "NETMSG_TG_ANIMSTATE_START", 6),
    Msg(992, "NETMSG_TG_ANIMSTATE_STOP", 4),
    Msg(993, "NETMSG_TG_KILLBASEGROUND", 2),
    Msg(995, "NETMSG_INIT_DOASFRAMES", 2),
    // Debug maps
    Msg(1010, "NETMSG_DBG_SETROUTEMAP", 262),
    Msg(1011, "NETMSG_DBG_SETADDMAP", 262),
    // Replay only
    Msg(2000, "NETMSG_PLAYWNDMSG", 10),
    Msg(2001, "NETMSG_SETSCROLLPOS", 8),
};
// clang-format on

constexpr bool SortedById()
{
    for (size_t i = 1; i < std::size(kCatalogue); ++i)
        if (kCatalogue[i - 1].id >= kCatalogue[i].id)
            return false;
    return true;
}
static_assert(SortedById(), "the catalogue is looked up by binary search");

// Direct index for the lookups of every message walk.
struct IdIndex
{
    static constexpr int kMaxId = 2001;
    int16_t row[kMaxId + 1];

    constexpr IdIndex() : row{}
    {
        for (int i = 0; i <= kMaxId; ++i)
            row[i] = -1;
        for (size_t i = 0; i < std::size(kCatalogue); ++i)
            row[kCatalogue[i].id] = static_cast<int16_t>(i);
    }
};
constexpr IdIndex kIndex;

constexpr int kNameColumn = 36;

int32_t SizeOf(const NetMsgInfo& info, int16_t count)
{
    return info.size + static_cast<int32_t>(info.unit) * count;
}

} // namespace

std::span<const NetMsgInfo> NetMsgCatalogue()
{
    return kCatalogue;
}

const NetMsgInfo* NetMsgFind(int16_t id)
{
    if (id < 0 || id > IdIndex::kMaxId || kIndex.row[id] < 0)
        return nullptr;
    return &kCatalogue[kIndex.row[id]];
}

int32_t net_getMsgSize(const uint8_t* msg)
{
    const NetMsgInfo* info = NetMsgFind(km::bytes::getI16(msg));
    if (!info)
        return 0;
    if (info->rule == NetMsgSizeRule::Fixed)
        return info->size;
    return SizeOf(*info, km::bytes::getI16(msg + 2 + info->lengthOffset));
}

int32_t net_getMsgSizeChecked(const uint8_t* msg, size_t available)
{
    if (available < 2)
        return kMsgSizeUnknown;
    const NetMsgInfo* info = NetMsgFind(km::bytes::getI16(msg));
    if (!info)
        return 0;
    if (info->rule == NetMsgSizeRule::Fixed)
        return info->size;
    const size_t at = 2 + static_cast<size_t>(info->lengthOffset);
    if (available < at + 2)
        return kMsgSizeUnknown;
    const int16_t count = km::bytes::getI16(msg + at);
    return count < 0 ? kMsgSizeNegative : SizeOf(*info, count);
}

namespace {

// Field readers that answer 0 outside the message's bytes.
struct MsgView
{
    const uint8_t* msg;
    size_t available;

    int32_t i16(size_t offset) const
    {
        return 2 + offset + 2 <= available ? km::bytes::getI16(msg + 2 + offset) : 0;
    }
    int32_t i32(size_t offset) const
    {
        return 2 + offset + 4 <= available ? km::bytes::getI32(msg + 2 + offset) : 0;
    }
    float f32(size_t offset) const
    {
        return 2 + offset + 4 <= available ? km::bytes::getF32(msg + 2 + offset) : 0.0f;
    }
};

size_t Clamp(int written, size_t outSize)
{
    if (written < 0 || outSize == 0)
        return 0;
    return std::min(static_cast<size_t>(written), outSize - 1);
}

} // namespace

size_t net_formatMsgLog(const uint8_t* msg, size_t available, char* out, size_t outSize)
{
    if (available < 2)
        return Clamp(std::snprintf(out, outSize, "(cut message)\n"), outSize);
    const int16_t id = km::bytes::getI16(msg);
    const NetMsgInfo* info = NetMsgFind(id);
    const MsgView v{msg, available};
    const uint16_t uid = static_cast<uint16_t>(id);
    if (!info || info->logForm == NetMsgLogForm::Unknown)
        return Clamp(std::snprintf(out, outSize, "0x%04X (unknown)\n", uid), outSize);
    switch (info->logForm) {
    case NetMsgLogForm::LogMark:
        return Clamp(std::snprintf(out, outSize,
                                   ">>>>>>>><<<<<<<<\n>>> LOG MARK <<<\n>>>>>>>><<<<<<<<\n"),
                     outSize);
    case NetMsgLogForm::AddObject:
        return Clamp(std::snprintf(out, outSize, "%-*s%d UID:%d %d %d %d %d\n", kNameColumn, info->name,
                                   v.i16(0), v.i32(2), v.i16(6), v.i16(8), v.i16(10), v.i16(12)),
                     outSize);
    case NetMsgLogForm::LockObject:
        return Clamp(std::snprintf(out, outSize, "%-*s<%d> Player:%d\n", kNameColumn, info->name, v.i16(0),
                                   v.i16(2)),
                     outSize);
    case NetMsgLogForm::SetPathPos:
        return Clamp(std::snprintf(out, outSize, "NETMSG_SETPATHPOS  o:%d %f\n", v.i16(0),
                                   static_cast<double>(v.f32(2))),
                     outSize);
    case NetMsgLogForm::SetScnt:
        return Clamp(std::snprintf(out, outSize, "NETMSG_SETSCNT sCnt%d = %d\n", v.i16(0), v.i16(2)), outSize);
    case NetMsgLogForm::HeightWanted:
        return Clamp(std::snprintf(out, outSize, "NETMSG_SETOBJHEIGHTWANTED\t\t\t%d\n", v.i16(0)), outSize);
    default:
        return Clamp(std::snprintf(out, outSize, "%-*s\n", kNameColumn, info->name), outSize);
    }
}

void net_logMsg(const uint8_t* msg)
{
    if (!NetLogOn())
        return;
    char line[256];
    const int32_t size = net_getMsgSize(msg);
    net_formatMsgLog(msg, 2 + static_cast<size_t>(std::max(size, 0)), line, sizeof line);
    NetLogPrintf("%s", line);
}
