// The packages of the host's world messages that a client receives, as the host's writers make
// them field for field: the seeds of the targets that feed such packages to a client.
#pragma once
#include "kmgen_lib/ByteCodec.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "services/NetMsgIds.h"
#include "services/NetMsgTypes.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace kmfuzz {

inline void Put16(std::string& s, int32_t v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void Put32(std::string& s, int32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, (v >> 16) & 0xffff);
}

inline void PutF(std::string& s, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(s, static_cast<int32_t>(bits));
}

// Two host objects, then each object slot, group, lock, formation, path, collection and shell
// message a client receives, with the field layouts the host writes.
inline std::string GroupAndSlotSeed(int16_t row)
{
    std::string s;
    Put16(s, NETMSG_DELETEALLOBJECTS);
    for (int16_t n : {10, 11}) {
        Put16(s, NETMSG_ADDOBJECT);
        Put16(s, n);
        Put32(s, 5000 + n);
        Put16(s, row);
        Put16(s, 1);
        Put16(s, 100 * n);
        Put16(s, 50);
        Put16(s, 1);
    }
    const int32_t slots[][2] = {{0, 0x00ff00ff}, {1, 2}, {2, 9}, {3, 11}, {3, -1}, {4, 3}, {5, 1021},
                                {6, (-50 << 16) | 100}, {7, (60 << 16) | 70}, {8, (60 << 16) | 70}, {9, 400},
                                {160, 1}, {160, 0}, {10, 5}};
    for (const auto& slot : slots) {
        Put16(s, NETMSG_SETOBJECTLONG);
        Put16(s, 10);
        s.push_back(static_cast<char>(slot[0]));
        Put32(s, slot[1]);
    }
    Put16(s, NETMSG_APPENDCMDGROUP);
    Put16(s, 10);
    Put16(s, 11);
    Put16(s, NETMSG_LOCKOBJECT);
    Put16(s, 10);
    Put16(s, 1);
    Put16(s, NETMSG_UNLOCKOBJECT);
    Put16(s, 10);
    Put32(s, 5010);
    Put16(s, NETMSG_SETALLDIRECTIONS);
    Put16(s, 11);
    Put16(s, 7);
    Put16(s, NETMSG_SETFORMATIONPOS);
    Put16(s, 11);
    Put16(s, 400);
    Put16(s, 300);
    Put16(s, NETMSG_SETFORMATIONDATA);
    Put16(s, 11);
    Put16(s, 90);
    Put16(s, 3);
    Put16(s, NETMSG_RELEASEFROMCMDGROUP);
    Put16(s, 10);
    Put16(s, NETMSG_ADDNAVPOINTS);
    Put16(s, 11);
    Put16(s, 2);
    for (float v : {500.0f, 400.0f, 600.0f, 450.0f})
        PutF(s, v);
    Put16(s, NETMSG_SETPATHPOS);
    Put16(s, 11);
    PutF(s, 20.0f);
    Put16(s, NETMSG_FREENAVPOINTS);
    Put16(s, 11);
    Put16(s, NETMSG_COL_ADD);
    Put16(s, 11);
    Put16(s, 0);
    Put16(s, 10);
    Put16(s, NETMSG_SETPARTYSUPPLY);
    Put16(s, 1);
    Put16(s, 5);
    Put16(s, NETMSG_STOPMOVING);
    Put16(s, 11);
    Put16(s, NETMSG_SETPOSITION_IMM);
    Put16(s, 11);
    Put16(s, 640);
    Put16(s, 480);
    Put16(s, NETMSG_INITEND);
    Put16(s, NETMSG_SCREENCMD);
    Put16(s, 3);
    Put32(s, 0x40000000);
    Put32(s, 500);
    Put16(s, NETMSG_PAUSEGAME);
    Put16(s, 0);
    Put16(s, 0);
    Put32(s, 0);
    return s;
}

// A host object, then the party, animation, complex, effect, trail puff, notification and kill
// messages with
// the field layouts the host writes.
inline std::string ObjectMessageSeed(int16_t row)
{
    std::string s;
    Put16(s, NETMSG_ADDOBJECT);
    Put16(s, 10);
    Put32(s, 5010);
    Put16(s, row);
    Put16(s, 1);
    Put16(s, 100);
    Put16(s, 50);
    Put16(s, 1);
    const std::vector<std::vector<int16_t>> shorts = {
        {NETMSG_SETPARTYRACE, 2, 3},         {NETMSG_DO_ANIMSTART, 10, 1, 4, 9, 50, 2},
        {NETMSG_DO_ANIMINIT, 10, 0, 7},      {NETMSG_SETCOMPLEXTYPE, 10, 'H' | ('Q' << 8)},
        {NETMSG_ADDBUILDEFFECT, 10, 3, 1},   {NETMSG_SETUPGRADESTATE, 1, 5, 2},
        {NETMSG_SETOTAOPARENT, 10},          {NETMSG_DME_SET, 10, 2, row},
        {NETMSG_ANIMSTATE_SET, 10, 4},       {NETMSG_EMITTER_START, 10, 1, -1},
        {NETMSG_SETGROUNDTARGET, 10, 5010, 0, 1400, 900, 256},
        {NETMSG_SETPREFERREDTARGETGROUP, 10, 5010, 0, row},
        {NETMSG_ADDGHOSTBUILDING, 12, 5012, 0, row, 640, 320},
        {NETMSG_OPENFOW, 1, 500, 0, 700, 0, 300, 50}, // party, x, y (two halves each), radius, hold time
        {NETMSG_ADDANIMATION, 295, 395, 129, 13234, 13239, 200, 0, 2},
    };
    for (const std::vector<int16_t>& message : shorts)
        for (const int16_t v : message)
            Put16(s, v);
    Put16(s, NETMSG_TIMER_START);
    Put16(s, 10);
    s.push_back(3);
    Put32(s, 700);
    s.push_back(1);
    Put16(s, NETMSG_STARTOBJECTDYING);
    Put16(s, 10);
    PutF(s, 0.6f);
    PutF(s, -0.8f);
    for (const int16_t id : {NETMSG_ASSIGNOBJECTEFFECTS, NETMSG_DEASSIGNOBJECTEFFECTS, NETMSG_SETCURRBUILDSTATUS}) {
        Put16(s, id);
        Put16(s, 10);
        Put32(s, 4);
    }
    // A drifting animation: the eight values, its velocity and its depth offset.
    Put16(s, NETMSG_ADDANIMATION_EXT);
    for (const int16_t v : {295, 395, 0, 13234, 13239, 200, 0, 2})
        Put16(s, v);
    PutF(s, 12.5f);
    PutF(s, -4.0f);
    Put16(s, 7);
    Put16(s, NETMSG_PARTYCOLORSSET);
    Put16(s, 3);
    Put32(s, 0x123456);
    Put16(s, NETMSG_ADDGAMEEVENT);
    Put16(s, 1);
    Put32(s, 300);
    Put32(s, 400);
    Put32(s, 10);
    Put16(s, 1);
    Put16(s, 0);
    Put16(s, NETMSG_HOSTOBJUPDATE);
    Put16(s, 10);
    Put16(s, NETMSG_DESTROYYOURSELF);
    Put16(s, 10);
    Put16(s, NETMSG_KILLOBJECT);
    Put16(s, 10);
    Put16(s, 1);
    return s;
}

// A host object, then the party colour, cinema bar, heading, build grid, collision map, effect
// height, scroll position, unused and background-object messages with the field layouts the host
// writes.
// Long paths as the host sends them: the object, then as many points as the rest of one package
// holds; or a count above what the message holds, with a path position behind it.
inline std::string LongPathSeed(int16_t row, int32_t count, int32_t points)
{
    std::string s;
    Put16(s, NETMSG_ADDOBJECT);
    Put16(s, 10);
    Put32(s, 5010);
    Put16(s, row);
    Put16(s, 1);
    Put16(s, 1000);
    Put16(s, 50);
    Put16(s, 1);
    Put16(s, NETMSG_ADDNAVPOINTS);
    Put16(s, 10);
    Put16(s, count);
    for (int32_t i = 0; i < points; ++i) {
        PutF(s, static_cast<float>(100 + i % 900));
        PutF(s, static_cast<float>(200 + i % 300));
    }
    if (count != points) {
        Put16(s, NETMSG_SETPATHPOS);
        Put16(s, 10);
        PutF(s, 5000.0f);
    }
    return s;
}

inline std::string MapAndViewSeed(int16_t row)
{
    std::string s;
    for (int32_t v : {int32_t(NETMSG_ADDOBJECT), 10, 5010, 0, int32_t(row), 1, 100, 50, 1})
        Put16(s, v);
    for (int32_t v : {int32_t(NETMSG_PARTYCOLORSRESET), int32_t(NETMSG_SETCINESCOPE), 101, int32_t(NETMSG_SETCINESCOPE),
                      1, int32_t(NETMSG_SETWEAPONDATA), 10, 110, 190, 35})
        Put16(s, v);
    Put16(s, NETMSG_SETBUILDGRID);
    Put32(s, 130);
    Put32(s, 70);
    Put16(s, 5);
    for (int16_t id : {NETMSG_ORCOLLISIONMAP, NETMSG_ANDCOLLISIONMAP}) {
        Put16(s, id);
        Put16(s, id == NETMSG_ORCOLLISIONMAP ? 10 : -1);
        Put32(s, id == NETMSG_ORCOLLISIONMAP ? 4 : ~4);
        for (int16_t v : {id == NETMSG_ORCOLLISIONMAP ? int16_t(-1) : int16_t(2), int16_t(-1), int16_t(3), int16_t(4)})
            Put16(s, v);
    }
    Put16(s, NETMSG_LOBJ_SETOBJHEIGHT);
    Put16(s, 40);
    Put16(s, NETMSG_SETSCROLLPOS);
    Put32(s, 640);
    Put32(s, 480);
    Put16(s, NETMSG_ADDSHOCKWAVE);
    s.append(34, '\0');
    for (int16_t v : {NETMSG_HOSTOBJUPDATE, int16_t(10), NETMSG_INITBGOBJECT})
        Put16(s, v);
    // A party's stock changed (the amounts are not read).
    Put16(s, NETMSG_SETPARTYRESOURCES);
    Put16(s, 1);
    s.append(16, '\0');
    // The host's level by the list's index.
    Put16(s, NETMSG_SETLEVEL);
    Put32(s, 0);
    return s;
}

// Every message a client runs, written by its own writer from the same patterned bytes: the
// table's fields, whatever they are, reach the receivers.
struct StringSink : NetMsgSink
{
    std::string out;

    void announce(int16_t) override {}
    void i16(int16_t v) override { Put16(out, v); }
    void i32(int32_t v) override { Put32(out, v); }
    void f32(float v) override { PutF(out, v); }
    void u8(uint8_t v) override { out.push_back(static_cast<char>(v)); }
    void bytes(std::span<const uint8_t> data) override { out.append(data.begin(), data.end()); }
};

template <int16_t Id>
inline void AddTableSeed(StringSink& sink)
{
    const NetMsgInfo* info = NetMsgFind(Id);
    if (!info || (info->side != NetMsgSide::Client && info->side != NetMsgSide::Both))
        return;
    std::vector<uint8_t> payload(static_cast<size_t>(info->size) + 2u * static_cast<size_t>(info->unit));
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 5 + 1);
    if (info->rule == NetMsgSizeRule::Counted)
        km::bytes::putI16(payload.data() + info->lengthOffset, 2);
    NetMsg<Id>::read(payload.data()).write(sink);
}

inline std::string TableSeed()
{
    StringSink sink;
#define KM_SEED(name, id, side, log, fields) AddTableSeed<id>(sink);
    KM_NETMSG_TABLE(KM_SEED, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE, KM_NETMSG_IGNORE)
#undef KM_SEED
    return sink.out;
}

// Every seed, naming objects of the type row.
inline void WorldPackageSeeds(std::vector<std::string>& seeds, int16_t row)
{
    // What the host's full-object send and its state messages write, field for field.
    std::string s;
    Put16(s, NETMSG_DELETEALLOBJECTS);
    for (int16_t n : {10, 11}) {
        Put16(s, NETMSG_ADDOBJECT);
        Put16(s, n);
        Put32(s, 5000 + n);
        Put16(s, n == 10 ? row : 2);
        Put16(s, 1);
        Put16(s, 100 * n);
        Put16(s, 50);
        Put16(s, 1);
        Put16(s, NETMSG_HOSTOBJUPDATE);
        Put16(s, n);
        Put16(s, NETMSG_SETSELECTABLE);
        Put16(s, 1);
        Put16(s, NETMSG_SETENERGY);
        Put16(s, 400);
        Put16(s, NETMSG_SETMAXENERGY);
        Put16(s, 500);
        Put16(s, NETMSG_SETDIRECTIONS);
        Put16(s, 3 * 256 + 5);
        Put16(s, NETMSG_SETSCNT);
        Put16(s, 2);
        Put16(s, 7);
    }
    Put16(s, NETMSG_OBJECTHIT);
    Put16(s, 10);
    Put16(s, NETMSG_DELETEOBJECT);
    Put16(s, 11);
    seeds.push_back(s);
    seeds.push_back(GroupAndSlotSeed(row));
    seeds.push_back(ObjectMessageSeed(row));
    seeds.push_back(MapAndViewSeed(row));
    seeds.push_back(LongPathSeed(row, 2044, 2044));
    seeds.push_back(LongPathSeed(row, 2047, 1000));
    seeds.push_back(TableSeed());
}

} // namespace kmfuzz
