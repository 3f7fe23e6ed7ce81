// Every network message of the game, declared once: its id, who runs it, how the network log names
// it and its fields in wire order. The id constants below, the catalogue of sizes and log names
// (net/NetMsgCatalogue.h), the execution sides (net/NetExecute.h) and the typed messages with their
// writers and readers (net/NetMessages.h) all come from this table.
#pragma once

#include <cstdint>

// X(name, id, side, log, fields)
//   side   Host: clients send it, the host runs it. Client: the host sends it, clients run it.
//          Both: either side runs it. Sent: sent and recorded, nobody runs it. Spare: neither sent
//          nor run. Frame: the package frame itself.
//   log    Name: the padded name. Unknown: the id alone. LogMark: the three-line mark. Dots: the name
//          with three dots. AliasOf176: the name of 176. AddObject, LockObject, SetPathPos, SetScnt,
//          HeightWanted: the name (or its own text) with the message's values.
//   fields little-endian, in wire order. F(type, name): one value of I8, U8, I16, U16, I32, U32 or
//          F32. A(name, n): n bytes (texts, records). C(name, unit): an i16 count, then count units
//          of `unit` bytes; always last, its length is announced before the message is written.
//          R(n): n bytes that no sender writes and no receiver reads field by field here.
// clang-format off
#define KM_NETMSG_TABLE(X, F, A, C, R) \
    /* Session and lobby */ \
    X(NETMSG_PLAYERINFO, 1, Client, Name, A(table, 576)) \
    X(NETMSG_NEWPLAYER, 2, Host, Name, A(record, 72)) \
    X(NETMSG_SENDSINGLEPLAYER, 3, Host, Name, F(I16, player) A(record, 72)) \
    X(NETMSG_REQUESTPROCESSED, 4, Client, Name, F(I16, player) F(I32, groupId)) \
    X(NETMSG_STARTLEVEL, 5, Client, Name, F(I32, value)) \
    X(NETMSG_LOGMARK, 6, Frame, LogMark, ) \
    X(NETMSG_REQUESTREADY, 7, Client, Name, F(I32, counter)) \
    X(NETMSG_CLIENTREADY, 8, Host, Name, F(I16, player)) \
    X(NETMSG_STARTSESSION, 9, Client, Name, A(mapFile, 256) A(mapName, 256)) \
    X(NETMSG_PLAYERREADY, 10, Both, Name, F(I16, player) F(I32, ready)) \
    X(NETMSG_REQUESTSTARTSESSION, 11, Host, Name, A(mapFile, 256)) \
    X(NETMSG_LEAVESESSION, 12, Host, Name, F(I16, player)) \
    X(NETMSG_KILLSESSION, 13, Client, Name, ) \
    X(NETMSG_REQUESTSESSIONNAME, 14, Host, Name, ) \
    X(NETMSG_SETSESSIONNAME, 15, Client, Name, A(name, 64)) \
    X(NETMSG_SENDPLAYERID, 16, Client, Name, F(I16, player)) \
    X(NETMSG_TALKTO, 17, Both, Name, F(I16, from) F(I16, to) C(text, 1)) \
    X(NETMSG_SETINPUTMODE, 18, Host, Name, F(I16, player) F(I16, mode)) \
    X(NETMSG_CUSTOM, 19, Both, Name, F(I16, sender) F(I16, receiver) C(data, 1)) \
    X(NETMSG_SYNCREQUEST, 20, Client, Unknown, ) \
    X(NETMSG_SYNCANSWER, 21, Host, Unknown, ) \
    X(NETMSG_SYNCDONE, 22, Client, Unknown, ) \
    /* Package frame */ \
    X(NETMSG_PACKAGEBEGIN, 30, Frame, Name, R(4)) \
    X(NETMSG_PACKAGEEND, 31, Both, Name, ) \
    /* Parties */ \
    X(NETMSG_SETPARTYRESOURCES, 32, Client, Name, F(I16, party) A(unread, 16)) \
    X(NETMSG_ADDCHIPTOPARTY, 33, Spare, Name, R(8)) \
    X(NETMSG_DELETECHIPFROMPARTY, 34, Spare, Name, R(6)) \
    X(NETMSG_SETCHIPSTATUS, 35, Spare, Name, R(44)) \
    X(NETMSG_ADDTECHPOINTS, 36, Spare, Name, R(4)) \
    X(NETMSG_TRANSFERTECHPOINT, 37, Spare, Name, R(6)) \
    X(NETMSG_REQ_CHIPANALYSING, 38, Spare, Name, R(6)) \
    X(NETMSG_ANALYSECHIP, 39, Spare, Name, R(6)) \
    X(NETMSG_SETWIREMAPDATA, 40, Spare, Name, R(10246)) \
    X(NETMSG_SETPARTYSUPPLY, 41, Client, Name, F(I16, party) F(I16, value)) \
    X(NETMSG_SETPARTYSUPPLYBOUND, 42, Client, Name, F(I16, party) F(I16, value)) \
    X(NETMSG_SETPARTYRELATION, 43, Client, Name, F(I16, i) F(I16, j) F(I16, value)) \
    X(NETMSG_SETPARTYRACE, 44, Both, Name, F(I16, party) F(I16, race)) \
    X(NETMSG_SETPARTYPOWERSUPPLY, 45, Client, Name, F(I16, party) F(I16, value)) \
    X(NETMSG_BUILDCOMPLEX, 46, Client, Name, F(I16, row) A(name, 128) A(code, 3) F(I16, party) F(I32, x) F(I32, y)) \
    X(NETMSG_ADDBUILDEFFECT, 47, Client, Name, F(I16, objNr) F(I16, count) F(I16, flag)) \
    X(NETMSG_UPGRADEUPGRADESLOT, 48, Both, Name, F(I16, objNr) F(U32, uid) F(I16, row)) \
    X(NETMSG_ADDGHOSTBUILDING, 49, Client, Name, F(I16, objNr) F(U32, uid) F(I16, row) F(I16, x) F(I16, y)) \
    /* Objects and the world */ \
    X(NETMSG_DELETEALLOBJECTS, 50, Client, Name, ) \
    X(NETMSG_ADDOBJECT, 51, Both, AddObject, F(I16, objNr) F(U32, uid) F(I16, typeRow) F(I16, party) F(I16, x) F(I16, y) F(I16, state)) \
    X(NETMSG_DELETEOBJECT, 52, Client, Name, F(I16, objNr)) \
    X(NETMSG_ADDSHOTOBJECT, 54, Client, Name, F(I16, shooterNr) F(U16, shotNr) F(I16, typeRow) F(F32, x) F(F32, y) F(F32, height) F(F32, velX) F(F32, velY) F(F32, velZ) F(F32, curve) F(F32, altitudeRate) F(F32, altitude) F(I32, attrs3) F(U16, direction) F(I16, elapsed)) \
    X(NETMSG_GETOBJECTBACKGROUND, 55, Spare, Name, R(2)) \
    X(NETMSG_STARTOBJECTANIMATION, 56, Client, Name, F(I16, objNr) F(I16, frame) F(I16, mode) F(I16, first) F(I16, last) F(I16, period) F(I16, step)) \
    X(NETMSG_OBJECTHIT, 58, Client, Name, F(I16, objNr)) \
    X(NETMSG_RESETDRIVEDIRTIX, 59, Spare, Name, R(2)) \
    X(NETMSG_DELETEALLTILES, 60, Client, Name, F(I16, objNr)) \
    X(NETMSG_SHIELDON, 61, Spare, Name, R(2)) \
    X(NETMSG_DO_ANIMSTART, 62, Client, Name, F(I16, objNr) F(I16, channel) F(I16, start) F(I16, end) F(I16, speed) F(I16, mode)) \
    X(NETMSG_DO_ANIMINIT, 63, Client, Name, F(I16, objNr) F(I16, channel) F(I16, frame)) \
    X(NETMSG_SETCOMPLEXTYPE, 64, Client, Name, F(I16, objNr) F(U8, type0) F(U8, type1)) \
    X(NETMSG_STARTOBJECTDYING, 67, Client, Name, F(I16, objNr) F(F32, x) F(F32, y)) \
    X(NETMSG_KILLOBJECT, 68, Client, Name, F(I16, objNr) F(I16, silent)) \
    X(NETMSG_DESTROYYOURSELF, 69, Client, Name, F(I16, objNr)) \
    X(NETMSG_RESETRELOADTIX, 70, Client, Name, F(I16, objNr)) \
    X(NETMSG_SETGAMESPEED, 71, Both, Name, F(F32, factor) F(I32, tick)) \
    X(NETMSG_SETSCROLLCENTERPOS, 72, Client, Name, F(I16, party) F(I32, x) F(I32, y)) \
    X(NETMSG_PAUSEGAME, 73, Both, Name, F(I16, player) F(I16, paused) F(I32, tick)) \
    X(NETMSG_SETINMENU, 74, Host, Name, F(I16, player) F(I16, inMenu)) \
    X(NETMSG_PARTYCOLORSRESET, 75, Client, Name, ) \
    X(NETMSG_PARTYCOLORSSET, 76, Client, Name, F(I16, party) F(U32, colour)) \
    X(NETMSG_CAMERAMOVETO, 77, Client, Name, F(I32, x) F(I32, y)) \
    X(NETMSG_SETCINESCOPE, 78, Client, Name, F(I16, value)) \
    X(NETMSG_ADDUNITSFORFREE, 79, Client, Name, F(I16, party) F(I16, row)) \
    X(NETMSG_ADDBGMOD, 80, Spare, Name, R(14)) \
    X(NETMSG_ADDBGOBJECT, 81, Spare, Name, R(6)) \
    /* Panels and game events */ \
    X(NETMSG_CONTENTLOG_ADDROW, 90, Client, Name, F(I16, panel) C(text, 1)) \
    X(NETMSG_DIALOG_SETICON, 91, Client, Name, F(I16, speaker)) \
    X(NETMSG_DIALOG_END, 92, Client, Name, ) \
    X(NETMSG_CONTENTLOG_CLEAR, 93, Client, Name, F(I16, panel)) \
    X(NETMSG_CONTENTLOG_DISMISS, 94, Client, Name, F(I16, panel)) \
    X(NETMSG_CONTENTLOG_FREEZE, 95, Client, Name, F(I16, panel) F(I16, frozen)) \
    X(NETMSG_ADDGAMEEVENT, 99, Client, Name, F(I16, party) F(I32, x) F(I32, y) F(I32, object) F(I16, kind) F(I16, param)) \
    /* Command groups, locks and selection */ \
    X(NETMSG_APPENDCMDGROUP, 100, Client, Name, F(I16, objNr) F(I16, leader)) \
    X(NETMSG_RELEASEFROMCMDGROUP, 101, Client, Name, F(I16, objNr)) \
    X(NETMSG_LOCKOBJECT, 102, Client, LockObject, F(I16, objNr) F(I16, party)) \
    X(NETMSG_UNLOCKOBJECT, 103, Both, Name, F(I16, objNr) F(I32, uid)) \
    X(NETMSG_GROUPOBJECTS, 104, Host, Name, F(I16, player) F(I32, groupId)) \
    X(NETMSG_SELECTOBJECT, 105, Host, Name, F(I16, player) F(I32, groupId)) \
    X(NETMSG_SETALLDIRECTIONS, 108, Client, Name, F(I16, objNr) F(I16, direction)) \
    X(NETMSG_SETFORMATIONPOS, 120, Client, Name, F(I16, objNr) F(I16, x) F(I16, y)) \
    X(NETMSG_SETFORMATIONDATA, 121, Client, Name, F(I16, objNr) F(I16, direction) F(I16, formation)) \
    /* Status effects, level and screen */ \
    X(NETMSG_ASSIGNOBJECTEFFECTS, 150, Client, Name, F(I16, objNr) F(I32, bits)) \
    X(NETMSG_DEASSIGNOBJECTEFFECTS, 151, Client, Name, F(I16, objNr) F(I32, bits)) \
    X(NETMSG_SETCURRBUILDSTATUS, 152, Client, Name, F(I16, objNr) F(I32, buildTime)) \
    X(NETMSG_INITEND, 160, Client, Name, ) \
    X(NETMSG_SETLEVEL, 161, Both, Name, F(I32, index)) \
    X(NETMSG_REQUESTLEVEL, 162, Host, Name, ) \
    X(NETMSG_SCREENCMD, 163, Client, Name, F(I16, command) F(U32, colour) F(I32, ticks)) \
    /* Paths, collections and resource networks */ \
    X(NETMSG_ADDNAVPOINTS, 170, Client, Name, F(I16, objNr) C(points, 8)) \
    X(NETMSG_CUTPATH, 171, Client, Name, F(I16, objNr) F(I16, dropped) F(I16, x) F(I16, y)) \
    X(NETMSG_FREENAVPOINTS, 172, Client, Name, F(I16, objNr)) \
    X(NETMSG_SETPATHPOS, 173, Client, SetPathPos, F(I16, objNr) F(F32, remaining)) \
    X(NETMSG_COL_ADD, 175, Client, Name, F(I16, owner) F(I16, index) F(I16, member)) \
    X(NETMSG_COL_REMOVE, 176, Client, Name, F(I16, owner) F(I16, index) F(I16, member)) \
    X(NETMSG_COL_CLEAR, 177, Client, Name, F(I16, owner) F(I16, index)) \
    X(NETMSG_COL_REMOVEAT, 178, Client, AliasOf176, F(I16, owner) F(I16, index) F(I16, position)) \
    X(NETMSG_COL_COLLAPSE, 179, Client, Name, F(I16, owner) F(I16, index)) \
    X(NETMSG_NW_ADDOBJECT, 180, Client, Name, F(I16, objNr) F(F32, x) F(F32, y)) \
    X(NETMSG_NW_DELETEOBJECT, 181, Client, Name, F(I16, objNr)) \
    X(NETMSG_NW_UPDATE, 182, Client, Name, F(I16, index) F(F32, amount0) F(F32, amount1) F(F32, amount2) F(F32, amount3)) \
    /* Parameter entries, weapon, build grid and fog */ \
    X(NETMSG_GPE_ADD, 190, Client, Name, F(I16, objNr) F(I16, kind) F(I32, time) F(I32, value) F(I16, flags)) \
    X(NETMSG_GPE_REMOVE, 191, Client, Name, F(I16, objNr) F(I16, kind)) \
    X(NETMSG_GPE_SETVALUE, 192, Client, Name, F(I16, objNr) F(U8, kind) F(I32, value)) \
    X(NETMSG_SETWEAPONDATA, 195, Client, Name, F(I16, objNr) F(I16, x) F(I16, y) F(I16, direction)) \
    X(NETMSG_SETBUILDGRID, 198, Client, Name, F(I32, x) F(I32, y) F(I16, placement)) \
    X(NETMSG_OPENFOW, 199, Client, Name, F(I16, party) F(I32, x) F(I32, y) F(I16, radius) F(I16, hold)) \
    /* Player requests */ \
    X(NETMSG_ITIF_NEWDESTINATION, 200, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, x) F(I16, y)) \
    X(NETMSG_ITIF_NEWDESTINATION_LINE, 201, Host, Name, F(I16, player) F(I16, px) F(I16, py) F(I16, mx) F(I16, my)) \
    X(NETMSG_ITIF_NEWTARGET, 202, Host, Name, F(I16, player) F(I16, objNr) F(I32, uid) F(I32, keyFlags)) \
    X(NETMSG_ITIF_NEWTARGET_CIRCLE, 203, Host, Name, F(I16, player) F(I16, x) F(I16, y) F(I16, radius) F(I16, typeRow) F(I16, party) F(I16, flag) F(I32, orderFlags)) \
    X(NETMSG_ITIF_NEWFACTORYDESTINATION, 204, Host, Name, F(I16, objNr) F(I32, uid) F(I16, x) F(I16, y) F(I16, target) F(I32, targetUid)) \
    X(NETMSG_ITIF_BUILDBUILDING, 205, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, typeRow) F(I16, x) F(I16, y)) \
    X(NETMSG_ITIF_NEWFOUNTAINTOOCCUPY, 206, Host, Name, F(I16, player) F(I16, objNr) F(I32, orderFlags)) \
    X(NETMSG_ITIF_TRANSPORTERTOUNITS, 207, Host, Name, F(I16, player) F(I16, objNr) F(I16, unread) F(I16, y) F(I16, x) F(I32, orderFlags)) \
    X(NETMSG_ITIF_TRANSPORTERUNLOADING, 208, Host, Name, F(I16, player) F(I16, y) F(I16, x)) \
    X(NETMSG_ITIF_EXTRACTORTOSTATION, 209, Host, Name, F(I16, player) F(I16, objNr) F(I32, uid) F(I32, orderFlags)) \
    X(NETMSG_WAITFOROTHERS, 210, Host, Unknown, F(I16, player)) \
    X(NETMSG_ITIF_CONTINUEBUILDING, 211, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, objNr) F(I32, uid)) \
    X(NETMSG_ITIF_DECONSTRUCT, 212, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, objNr) F(I32, uid)) \
    X(NETMSG_ITIF_ENTERTRANSPORTER, 213, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, objNr) F(I32, uid)) \
    X(NETMSG_ITIF_ENTERHUB, 214, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, objNr) F(I32, uid)) \
    X(NETMSG_ITIF_REPAIRUNIT, 215, Host, Name, F(I16, player) F(I32, orderFlags) F(I16, objNr) F(I32, uid)) \
    X(NETMSG_ITIF_RECTSELECT, 216, Host, Name, F(I16, player) F(I32, groupId)) \
    X(NETMSG_ITIF_DESELECT, 217, Host, Name, F(I16, player)) \
    X(NETMSG_SQUADSTOP, 218, Host, Name, F(I16, player)) \
    X(NETMSG_SQUADACTION, 219, Host, Name, F(I16, player) F(I16, action) F(I16, column)) \
    X(NETMSG_CLIENTPRESELECT, 220, Host, Name, F(I16, player) C(entries, 6)) \
    X(NETMSG_CLIENTTELLVIEWPORT, 221, Host, Name, F(I16, player) F(I16, left) F(I16, top) F(I16, right) F(I16, bottom)) \
    /* Object timers */ \
    X(NETMSG_TIMER_START, 230, Client, Name, F(I16, objNr) F(U8, index) F(I32, duration) F(U8, repeat)) \
    X(NETMSG_TIMER_STOP, 231, Client, Name, F(I16, objNr) F(U8, index)) \
    X(NETMSG_TIMER_PAUSE, 232, Client, Name, F(I16, objNr) F(U8, index)) \
    X(NETMSG_TIMER_RESUME, 233, Client, Name, F(I16, objNr) F(U8, index)) \
    /* Build lists, upgrades and object actions */ \
    X(NETMSG_ADDUNIT2BUILDLIST, 250, Both, Name, F(I16, objNr) F(I16, row)) \
    X(NETMSG_SUBUNITFROMBUILDLIST, 251, Both, Name, F(I16, objNr) F(I16, row)) \
    X(NETMSG_SETPREFERREDTARGETGROUP, 255, Both, Name, F(I16, objNr) F(I32, uid) F(I16, row)) \
    X(NETMSG_BUYUPGRADE, 256, Host, Name, F(I16, objNr) F(I32, uid) F(I16, value)) \
    X(NETMSG_SETUPGRADESTATE, 257, Client, Name, F(I16, party) F(I16, upgrade) F(I16, state)) \
    X(NETMSG_SETGROUNDTARGET, 258, Both, Name, F(I16, objNr) F(I32, uid) F(I16, x) F(I16, y) F(I16, radius)) \
    X(NETMSG_SETGROUNDLINE, 259, Both, Unknown, F(I16, objNr) F(I32, uid) F(I16, first) F(I16, second) F(I16, third)) \
    X(NETMSG_SETPREFERREDTARGET, 260, Both, Name, F(I16, objNr) F(I32, uid) F(I16, target) F(I32, targetUid)) \
    X(NETMSG_SETOBJECTLONG, 269, Client, Name, F(I16, objNr) F(U8, slot) F(I32, value)) \
    X(NETMSG_SETVISIBLEFORPARTY, 270, Host, Name, F(I16, party) F(I16, objNr) F(I32, uid) F(I16, visible)) \
    X(NETMSG_SWITCHALTMODE_REQUEST, 271, Host, Unknown, F(I16, objNr) F(I32, uid) F(I16, on)) \
    X(NETMSG_SELFDESTRUCT_REQUEST, 272, Host, Unknown, F(I16, objNr) F(I32, uid)) \
    X(NETMSG_RELEASESQUAD, 273, Host, Name, F(I16, objNr) F(I32, uid) F(I16, value)) \
    X(NETMSG_CLICKSPECIALACTION, 274, Host, Name, F(I16, objNr) F(I32, uid) F(I16, value)) \
    X(NETMSG_BUYSILOROCKET, 275, Host, Name, F(I16, party)) \
    X(NETMSG_RELEASEALLUNITS, 276, Host, Name, F(I16, objNr) F(I32, uid)) \
    X(NETMSG_DECONSTRUCTBUILDING, 277, Host, Name, F(I16, objNr) F(I32, uid)) \
    /* Height, command lists and movement */ \
    X(NETMSG_LOBJ_SETOBJHEIGHT, 300, Client, Name, F(I16, height)) \
    X(NETMSG_ADDCOMMANDTOLIST, 400, Client, Name, F(I16, objNr) A(node, 92)) \
    X(NETMSG_GOTONEXTGROUPCOMMAND, 401, Spare, Name, R(2)) \
    X(NETMSG_GOTOPREVIOUSGROUPCOMMAND, 402, Spare, Name, R(2)) \
    X(NETMSG_ADDCOMMANDTOLIST_DEI, 403, Client, Name, F(I16, objNr) A(node, 92)) \
    X(NETMSG_INSERTCOMMANDINTOLISTAFTER, 404, Client, Name, F(I16, objNr) F(I16, index) A(node, 92)) \
    X(NETMSG_INSERTASAPCOMMANDINTOLIST, 405, Client, Name, F(I16, objNr) A(node, 92)) \
    X(NETMSG_FREECMDLIST, 406, Client, Name, F(I16, objNr)) \
    X(NETMSG_CHANGECOMMAND, 407, Client, Name, F(I16, objNr) F(I16, index) F(I16, cmd) F(I32, paramX)) \
    X(NETMSG_SETCMDSTRING256, 408, Client, Name, F(I16, slot) C(text, 1)) \
    X(NETMSG_STOPMOVING, 450, Client, Unknown, F(I16, objNr)) \
    X(NETMSG_SETPOSITION_IMM, 451, Client, Name, F(I16, objNr) F(I16, x) F(I16, y)) \
    /* Object state */ \
    X(NETMSG_HOSTOBJUPDATE, 500, Client, Name, F(I16, objNr)) \
    X(NETMSG_SETPOSITION, 502, Client, Name, F(F32, x) F(F32, y)) \
    X(NETMSG_SETDIRECTIONS, 503, Client, Name, F(I16, packed)) \
    X(NETMSG_SETDRIVEDIRECTIONWANTED, 504, Client, Name, F(I16, direction)) \
    X(NETMSG_SETAIMDIRECTIONWANTED, 505, Client, Name, F(I16, direction)) \
    X(NETMSG_DRIVETODESTINATION, 506, Client, Name, F(I16, x) F(I16, y)) \
    X(NETMSG_AIMONOBJECT, 508, Client, Name, F(I16, objNr)) \
    X(NETMSG_SETNORMALSPEEDWANTED, 509, Client, Name, F(F32, speed)) \
    X(NETMSG_SPEED_0, 510, Client, Name, ) \
    X(NETMSG_SETDRAWINTOBGNOW, 512, Spare, Name, ) \
    X(NETMSG_SETOBJHEIGHTWANTED, 513, Client, HeightWanted, F(I16, height)) \
    X(NETMSG_SETSCNT, 514, Client, SetScnt, F(I16, index) F(I16, value)) \
    X(NETMSG_SETSELECTABLE, 515, Client, Name, F(I16, value)) \
    X(NETMSG_SETABILITIES, 516, Client, Name, F(I16, abilities)) \
    X(NETMSG_SETENERGY, 517, Client, Name, F(U16, energy)) \
    X(NETMSG_SETMAXENERGY, 518, Client, Name, F(U16, energy)) \
    X(NETMSG_SETATTRS3, 519, Client, Name, F(I32, attrs3)) \
    X(NETMSG_SETOPERATINGMODE, 520, Client, Name, F(I16, mode)) \
    X(NETMSG_SETCURRENTWEAPON, 521, Client, Name, F(I16, row)) \
    X(NETMSG_SETCHANGEAIMDIRSPEED, 522, Client, Name, F(I16, time)) \
    X(NETMSG_SETCHANGEDRIVEDIRSPEED, 523, Client, Name, F(I16, time)) \
    X(NETMSG_SETAIMHEIGHTDIFFERENCE, 524, Client, Name, F(F32, difference)) \
    X(NETMSG_SETSIGHTRANGE, 525, Client, Name, F(I16, row) F(I16, range)) \
    X(NETMSG_INITBGOBJECT, 526, Client, Name, ) \
    X(NETMSG_SETPROGRESSFACTOR, 527, Client, Name, F(F32, progress)) \
    X(NETMSG_SETPARENT, 528, Client, Name, F(I16, objNr)) \
    X(NETMSG_SETOBJHEIGHT, 529, Client, Name, F(I16, height)) \
    X(NETMSG_SETATTRS4, 530, Client, Name, F(I32, attrs4)) \
    X(NETMSG_SETGPESPEEDFACTOR, 531, Client, Name, F(F32, factor)) \
    /* Occupancy map and map */ \
    X(NETMSG_ORCOLLISIONMAP, 600, Client, Name, F(I16, objNr) F(I32, value) F(I16, x) F(I16, y) F(I16, w) F(I16, h)) \
    X(NETMSG_ANDCOLLISIONMAP, 601, Client, Name, F(I16, objNr) F(I32, value) F(I16, x) F(I16, y) F(I16, w) F(I16, h)) \
    X(NETMSG_SETTERRITORY, 602, Sent, Name, R(10)) \
    X(NETMSG_REFRESHFOWMAP, 603, Sent, Name, ) \
    X(NETMSG_OPENOBJECTFOG, 604, Sent, Name, R(2)) \
    X(NETMSG_RESETFOWMAP, 605, Sent, Name, R(2)) \
    X(NETMSG_MODIFYMAP, 606, Sent, Name, R(12)) \
    /* Videos */ \
    X(NETMSG_DEFINEIGV, 700, Client, Name, F(I16, type) A(name, 256) F(I32, param) F(U32, flags) F(I16, id)) \
    X(NETMSG_LOADIGV, 701, Client, Name, F(I16, id)) \
    X(NETMSG_STARTIGV, 702, Client, Name, F(I16, id)) \
    /* Sound */ \
    X(NETMSG_PLAYSOUND, 800, Client, Name, F(I16, slot) F(U16, x) F(U16, y) F(I16, objNr)) \
    X(NETMSG_PLAYSOUNDLOOPED, 801, Client, Name, F(I16, objNr) F(I16, slot)) \
    X(NETMSG_STOPLOOPEDSOUND, 802, Client, Name, F(I16, objNr) F(I16, slot)) \
    X(NETMSG_LOADWAVE, 803, Sent, Name, R(262)) \
    X(NETMSG_SNDFADEOUT, 804, Client, Name, F(I16, slot) F(I32, ms)) \
    X(NETMSG_SNDFADEIN, 805, Client, Name, F(I16, slot) F(I32, ms)) \
    X(NETMSG_SNDLOADSTREAM, 806, Client, Name, F(I16, slot) F(U32, attributes) F(I32, start) C(name, 1)) \
    X(NETMSG_SNDSTART, 807, Client, Name, F(I16, slot) F(F32, volume)) \
    X(NETMSG_VOLFADER_FADETO, 808, Client, Name, F(I16, channel) F(F32, target) F(I32, ms)) \
    /* Effect objects and object effects */ \
    X(NETMSG_ADDSHOCKWAVE, 900, Client, Name, A(record, 34)) \
    X(NETMSG_ADD3DANIMATION, 901, Sent, Name, R(20)) \
    X(NETMSG_ADDANIMATION, 902, Client, Dots, F(I16, x) F(I16, y) F(I16, drawMode) F(I16, firstSlot) F(I16, lastSlot) F(I16, frameMs) F(I16, delayMs) F(I16, height)) \
    X(NETMSG_ADDANIMATION_EXT, 903, Client, Name, F(I16, x) F(I16, y) F(I16, drawMode) F(I16, firstSlot) F(I16, lastSlot) F(I16, frameMs) F(I16, delayMs) F(I16, height) F(F32, dirX) F(F32, dirY) F(I16, offsetY)) \
    X(NETMSG_ADDANIM_FLASHFADINGOUT, 904, Sent, Name, R(16)) \
    X(NETMSG_ADDOTAO, 950, Client, Name, F(I16, x) F(I16, y) F(I16, kind)) \
    X(NETMSG_ADDOTAO_PARAM, 951, Client, Name, F(I16, x) F(I16, y) F(I16, kind) F(U32, typeWord)) \
    X(NETMSG_SETOTAOPARENT, 952, Client, Name, F(I16, objNr)) \
    X(NETMSG_FXE_CAST, 970, Client, Name, F(I16, objNr) F(I16, column)) \
    X(NETMSG_FXE_STOP, 971, Client, Name, F(I16, objNr) F(I16, column)) \
    X(NETMSG_FXE_CAST_FREE, 972, Client, Name, F(F32, x) F(F32, y) F(I16, row) F(I16, column)) \
    X(NETMSG_DME_SET, 975, Client, Name, F(I16, objNr) F(I16, column) F(I16, row)) \
    X(NETMSG_DME_RESET, 976, Client, Name, F(I16, objNr)) \
    X(NETMSG_EMITTER_START, 980, Client, Name, F(I16, objNr) F(I16, column) F(I16, value)) \
    X(NETMSG_EMITTER_STOP, 981, Client, Name, F(I16, objNr) F(I16, column)) \
    X(NETMSG_PEMITTER_START, 982, Client, Name, F(I16, objNr) F(I16, column) F(I16, value)) \
    X(NETMSG_PEMITTER_STOP, 983, Client, Name, F(I16, objNr) F(I16, column)) \
    X(NETMSG_ANIMSTATE_SET, 990, Client, Name, F(I16, objNr) F(I16, followUp)) \
    X(NETMSG_TG_ANIMSTATE_START, 991, Client, Name, F(I16, objNr) F(I16, column) F(I16, stage)) \
    X(NETMSG_TG_ANIMSTATE_STOP, 992, Client, Name, F(I16, objNr) F(I16, column)) \
    X(NETMSG_TG_KILLBASEGROUND, 993, Client, Name, F(I16, objNr)) \
    X(NETMSG_INIT_DOASFRAMES, 995, Client, Name, F(I16, objNr)) \
    /* Debug maps */ \
    X(NETMSG_DBG_SETROUTEMAP, 1010, Client, Name, F(I32, offset) F(I16, count) A(values, 256)) \
    X(NETMSG_DBG_SETADDMAP, 1011, Client, Name, F(I32, offset) F(I16, count) A(values, 256)) \
    /* Replay only */ \
    X(NETMSG_PLAYWNDMSG, 2000, Client, Name, F(U32, message) F(U16, wParam) F(I32, lParam)) \
    X(NETMSG_SETSCROLLPOS, 2001, Client, Name, F(I32, x) F(I32, y))

// clang-format on

// A package (its begin and end messages included) and the largest message one package carries.
constexpr int32_t kPackageBufferSize = 16384;
// 16384 - 8 = 16376 bytes, the 8 being kept for the begin and end messages around the contents.
// The largest fixed layout in the table, the 10246 bytes of NETMSG_SETWIREMAPDATA, stays below
// this, so the limit matters mainly for rows that end in a C field, whose size depends on the
// count. NETMSG_ADDNAVPOINTS, for example, has a 2-byte object number, a 2-byte count and 8 bytes
// per point, which leaves room for at most 2046 points. A sender with more data than fits has to
// split it.
constexpr int32_t kLargestMessage = kPackageBufferSize - 8;

// Swallows a field description whole. It takes any number of arguments because the field macros
// differ: F, A and C are used with two, R with one. An expansion of the table that needs no field
// details passes it for all four, and one that needs some of them passes its own macro for those
// and this one for the rest.
#define KM_NETMSG_IGNORE(...)
// Turns the row of NETMSG_TALKTO into "constexpr int16_t NETMSG_TALKTO = 17;" and ignores side,
// log and fields. The semicolon belongs here because the table puts nothing between its rows. Ids
// have to stay within 32767 to fit the type; the highest now is 2001. Using a name twice stops the
// compilation, but using a number twice does not, so check that a new id is free. Constants of
// this kind are local to each source file, so the header can be included in many of them.
#define KM_NETMSG_DEFINE_ID(name, id, side, log, fields) constexpr int16_t name = id;
// Defines one constant per row, so a new message needs a row and no edit here. The ids need not be
// consecutive, but both ends of a connection must agree on them, so renumbering a row makes builds
// incompatible. A row without fields keeps its last comma, which passes an empty fifth argument.
// Inside the table, section titles must use block comments, since a line comment would swallow the
// rows joined on by the backslashes, and no message or field may be named plainly X, F, A, C or R,
// as those are the table's own parameters and would be replaced.
KM_NETMSG_TABLE(KM_NETMSG_DEFINE_ID, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE)
#undef KM_NETMSG_DEFINE_ID
