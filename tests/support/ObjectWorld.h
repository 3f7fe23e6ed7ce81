// A small object world for the tests of the object model, the object types and unit control: a
// type data base, a recording network, the store set up fresh, and the reports of the error model.
#pragma once
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/PartyRecord.h"
#include "support/ItemDbLists.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace objtest {

// Type rows of the test data base.
enum Row : int16_t
{
    ROW_NONE = 0,
    ROW_UNIT = 1,     // class 3, weapon ROW_WEAPON, supply 2, event and request cells, attackable
    ROW_BUILDING = 2, // class 1, kind 2, type grid
    ROW_SHOT = 3,     // class 2, always visible to the host
    ROW_WEAPON = 4,
    ROW_LEADER = 5,   // class 3, group leader, range bonus 0.5
    ROW_COMPLEX = 6,  // class 4, type grid, column 107
    ROW_PART = 7,     // class 5
    ROW_NEUTRAL = 8,  // class 6, party object of party 0
    ROW_PLAIN3 = 9,   // class 3 with column 123 set and no other bits
    ROW_POWER = 10,   // class 3 drawing 5 power while it aims
};

// The party the tests' machine plays. Outside a session the game answers the level's start party,
// so setting it sets that too: a test names its party once, as host, client or single player.
struct FakeLocalParty
{
    int16_t value = 0;
    FakeLocalParty& operator=(int16_t party)
    {
        value = party;
        g_sLocalStartParty = party;
        return *this;
    }
    operator int16_t() const { return value; }
};

// The network role and a copy of every value written to the queued package.
class FakeNet : public km::NetServices
{
public:
    bool network = false;
    bool host = false;
    bool client = false;
    FakeLocalParty local;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> immediate; // the immediate package
    std::vector<int16_t> msgLengths; // announced lengths of queued messages
    int immediateSends = 0;
    int queuedSends = 0;

    bool isNetworkGame() const override { return network; }
    void writeShort(int16_t v) override
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    void writeLong(int32_t v) override
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void writeByte(uint8_t v) override { bytes.push_back(v); }
    void setMsgLength(int16_t length) override { msgLengths.push_back(length); }
    void writeFloat(float v) override
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        writeLong(static_cast<int32_t>(bits));
    }
    void writeImmShort(int16_t v) override
    {
        immediate.push_back(static_cast<uint8_t>(v));
        immediate.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    void writeImmLong(int32_t v) override
    {
        for (int i = 0; i < 4; ++i)
            immediate.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void sendImmediate() override { ++immediateSends; }
    void sendQueued() override { ++queuedSends; }
    bool isPlayerActive(int32_t) const override { return false; }
    bool isHost() const override { return host; }
    bool isClient() const override { return client; }
    int16_t localParty() const override { return local; }

    void beHost() { network = host = true, client = false; }
    void beClient() { network = client = true, host = false; }
};

inline std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

class ObjectWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        km::ResetObjectHooks();
        ResetWorldTickForTests();
        ResetGameClockForTests();
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        writeTypes();
        Reports().clear();
        m_previousHook = km::_exception::getErrorHook();
        km::_exception::setErrorHook([](const km::_string& text, bool) { Reports().push_back(text.c_str()); });
        km::SetNetServices(&net);
        net.local = 0;
        km::InitObjectStore();
    }
    void TearDown() override
    {
        km::ResetObjectHooks();
        km::SetNetServices(nullptr);
        g_sLocalStartParty = 1;
        // The objects go first: a member that goes reads the group list it names.
        km::InitObjectStore();
        for (km::CObjectList* list : m_groups)
            list->destroy();
        m_groups.clear();
        km::_exception::setErrorHook(m_previousHook);
        ResetWorldTickForTests();
        g_WorldLists = WorldLists{};
        ResetGameClockForTests();
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        g_ItemDb.clear();
    }

    static km::ItemDbValue Ints(std::vector<int32_t> values) { return testsupport::IntList(values); }
    static km::ItemDbValue Floats(std::vector<float> values) { return testsupport::FloatList(values); }

    void writeTypes()
    {
        using V = km::ItemDbValue;
        std::vector<std::string> columns(columnCount);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        km::CItemDbWriter w(columns);
        std::vector<std::map<int, V>> rows(
            std::max<size_t>(525, extraCells.empty() ? 0 : extraCells.rbegin()->first + 1));
        rows[ROW_UNIT] = {{1, V::Int(100)}, {2, V::Int(7)},   {3, V::Int(ROW_WEAPON)}, {5, V::Int(3)},
                          {6, V::Int(2)},   {9, Ints({5, -6})}, {11, V::Int(2)},        {17, V::Int(20)},
                          {18, V::Int(10)}, {29, V::Int(2)},  {98, V::Int(3)},          {108, V::Int(1)},
                          // No event and request routine until a test puts a handler number here.
                          {326, V::Int(0)}, {362, V::Int(0)}, {452, V::Int(1)}};
        rows[ROW_BUILDING] = {{1, V::Int(500)}, {96, V::Int(1)}, {98, V::Int(1)}, {115, V::Int(2)}};
        rows[ROW_SHOT] = {{98, V::Int(2)}, {523, V::Int(1)}};
        rows[ROW_WEAPON] = {{128, Ints({1, 2000, 0, 0})}, {129, Floats({0.0f, 300.0f})}};
        rows[ROW_LEADER] = {{1, V::Int(80)}, {98, V::Int(3)}, {102, V::Int(1)}, {346, Floats({0.0f, 0.5f})}};
        rows[ROW_COMPLEX] = {{98, V::Int(4)}, {96, V::Int(1)}, {107, V::Int(1)}, {123, V::Int(1)}};
        rows[ROW_PART] = {{98, V::Int(5)}, {104, V::Int(1)}, {103, V::Int(1)}, {106, V::Int(1)}, {105, V::Int(1)}};
        rows[ROW_NEUTRAL] = {{98, V::Int(6)}, {111, V::Int(93)}, {112, V::Int(999)}, {116, V::Int(1)}};
        rows[ROW_PLAIN3] = {{98, V::Int(3)}, {123, V::Int(1)}};
        rows[ROW_POWER] = {{98, V::Int(3)}, {532, V::Int(5)}};
        rows[524] = {{412, V::Float(2.0f)}, {413, V::Float(1.5f)}, {483, V::Float(0.25f)}};
        for (const auto& [row, cells] : extraCells)
            for (const auto& [column, value] : cells)
                rows[row][column] = value;
        for (size_t i = 0; i < rows.size(); ++i)
            w.addRow("t" + std::to_string(i), rows[i]);
        const std::string file = dir.path() + "/tkdb.idb";
        ASSERT_TRUE(w.write(file.c_str())) << w.getErrorText();
        ASSERT_TRUE(g_ItemDb.load(file.c_str())) << g_ItemDb.getErrorText();
    }

    static km::_OBJECT* NewMain(int16_t party, int16_t row, float x = 100.0f, float y = 200.0f)
    {
        return km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                                km::gObjectList, km::gObjectPool);
    }

    // A command group list over the objects, destroyed with the world.
    km::CObjectList* Group(std::vector<km::_OBJECT*> members)
    {
        km::CObjectList* list = km::CObjectList::create();
        m_groups.push_back(list);
        for (km::_OBJECT* m : members) {
            list->insert(m);
            m->cmdGroupMembership.pCmdGroupList = list;
        }
        return list;
    }

    // Writes the data base again with the extra cells (rows by number, columns below columnCount).
    void rewriteTypes() { writeTypes(); }

    FakeNet net;
    testsupport::TempDir dir;
    std::map<size_t, std::map<int, km::ItemDbValue>> extraCells;
    // Columns of the test data base (a fixture that needs higher ones raises it before SetUp).
    size_t columnCount = 600;

private:
    km::_exception::ErrorHook m_previousHook = nullptr;
    std::vector<km::CObjectList*> m_groups;
};

} // namespace objtest
