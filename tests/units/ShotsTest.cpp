// Shots of the registered types: grounding part-way through a step, the range on the host and on a
// client, a fast shot passing its target, and the host's announcement read back on a client.
#include "units/Shots.h"

#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/ops/CombatHooks.h"
#include "objects/combat/ShotFlight.h"
#include "objects/combat/ShotMessage.h"
#include "objects/store/ObjectSet.h"
#include "objects/combat/WeaponStep.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Flies single shots one step at a time and checks where they stop, what hit they report and
// whether they are marked for deletion; the last test carries an announcement from a host's bytes
// to a client's object. The fixture replaces the hit hook with a recorder and gathers the net log
// as text, so tests read outcomes from hits and netLog. Both pile up during a test and are cleared
// where a later check needs a fresh start.
constexpr int16_t ROW_BULLET = 33;
constexpr int16_t ROW_FOE = 31;

// The arguments of one ProcessObjectHit call, without the object.
struct HitRecord
{
    int32_t x, y, z;
    bool hit, ground;
};

class Shots : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        // Column 326 names the recording handler, which is how eventsOf() can later show that a
        // shot heard no event.
        extraCells[ROW_BULLET] = {{98, V::Int(2)}, {2, V::Int(1)}, {35, V::Int(5)}, {128, Ints({12, 500, 1, 0})},
                                  {326, V::Int(unittest::kRecorderHandler)}};
        extraCells[ROW_FOE] = {{98, V::Int(3)}, {35, V::Int(5)}};
        UnitWorld::SetUp();
        ResetCombatHooks();
        GetCombatHooks().ProcessObjectHit = [this](_OBJECT*, int32_t x, int32_t y, int32_t z, bool hit, bool ground) {
            hits.push_back({x, y, z, hit, ground});
        };
        net_resetClientObjNrs();
        NetShellHooks shell;
        shell.netLogOn = [] { return true; };
        shell.netLog = [this](const char* text) { netLog += text; };
        SetNetShellHooks(shell);
    }
    void TearDown() override
    {
        // The hooks hold lambdas that capture this fixture, so they are taken out before it is
        // destroyed.
        SetNetShellHooks(NetShellHooks{});
        net_resetClientObjNrs();
        ResetCombatHooks();
        UnitWorld::TearDown();
    }
    // A flying shot at world (x, y doubled, z) heading along +x.
    _OBJECT* Bullet(float x, float y2, float z, float speed)
    {
        // The object's own y is half the flight y: a flight y of 400 puts the object at map y 200.
        _OBJECT* s = NewMain(1, ROW_BULLET, x, y2 / 2.0f);
        s->fFlightPos[0] = x;
        s->fFlightPos[1] = y2;
        s->fFlightPos[2] = z;
        s->fShotDir[0] = 1.0f;
        s->fFlightSpeed = speed;
        s->sState = 3;
        return s;
    }

    std::vector<HitRecord> hits;
    std::string netLog;
};

} // namespace

TEST_F(Shots, AShotIsGroundedPartWayThroughItsStep)
{
    struct Case
    {
        const char* name;
        float altitude, rate;
        float moved; // along x
        bool grounded;
    };
    // The ground is met where altitude + rate * way reaches 0. For 10 and -20 that is 10 / 20 =
    // 0.5 of a step of length 1; 30 - 20 leaves 10, so the whole step is flown. At -5 with rate 0
    // there is no crossing to find, and the shot stays where it is.
    const Case cases[] = {
        {"half-way: altitude 10 at -20 per unit", 10.0f, -20.0f, 0.5f, true},
        {"above the ground all along", 30.0f, -20.0f, 1.0f, false},
        {"already below and not sinking: grounded where it starts", -5.0f, 0.0f, 0.0f, true},
    };
    frame(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hits.clear();
        _OBJECT* shot = Bullet(100.0f, 400.0f, 0.0f, 1.0f);
        shot->fShotStartHeightCopy = c.altitude;
        shot->fShotDirZCopy = c.rate;
        FlyShot(shot);
        EXPECT_FLOAT_EQ(shot->fFlightPos[0], 100.0f + c.moved);
        EXPECT_EQ(hits.size(), c.grounded ? 1u : 0u);
        if (c.grounded) {
            // Grounding leaves the altitude at exactly 0, also for the shot that began at -5.
            EXPECT_EQ(shot->fShotStartHeightCopy, 0.0f);
            EXPECT_TRUE(hits[0].ground && !hits[0].hit);
            EXPECT_EQ(shot->bDeleteMark, 1);
        }
    }
}

TEST_F(Shots, TheHostEndsAShotAfter2000UnitsAndAClientFliesOn)
{
    frame(1000);
    _OBJECT* shot = Bullet(100.0f, 400.0f, 10.0f, 5.0f);
    shot->fShotStartHeightCopy = 50.0f;
    // One more step of 5 would make 2004 and pass the limit of 2000. The altitude of 50 keeps the
    // ground out of it, so the range alone decides.
    shot->fFlown = 1999.0f;
    FlyShot(shot);
    EXPECT_EQ(shot->bDeleteMark, 1);
    EXPECT_FLOAT_EQ(shot->fFlightPos[0], 100.0f) << "the last step is not taken";
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(eventsOf(shot).empty()) << "no event";

    net.beClient();
    _OBJECT* mirror = Bullet(100.0f, 400.0f, 10.0f, 5.0f);
    mirror->fShotStartHeightCopy = 50.0f;
    mirror->fFlown = 1999.0f;
    // With the same values a client takes the full step, 100 to 105, and leaves the deletion to
    // the host.
    FlyShot(mirror);
    EXPECT_EQ(mirror->bDeleteMark, 0) << "the host's deletion removes it";
    EXPECT_FLOAT_EQ(mirror->fFlightPos[0], 105.0f);
}

TEST_F(Shots, AFastShotPassingItsTargetHitsOnItsSegment)
{
    frame(1000);
    _OBJECT* foe = NewMain(2, ROW_FOE, 600.0f, 500.0f);
    // One step of 200 leads from x 500 to 700 and jumps over the foe at 600. The foe's map y of
    // 500 is 1000 in flight units, so it stands right on the shot's line.
    _OBJECT* shot = Bullet(500.0f, 1000.0f, -1.0f, 200.0f);
    shot->fShotStartHeightCopy = 50.0f;
    SetObjectTargetByNumber(shot, foe->sObjNr);
    FlyShot(shot);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].hit);
    EXPECT_FALSE(hits[0].ground);
    EXPECT_EQ(hits[0].x, 600) << "the point of the segment beside the target, not the new position (700)";
    EXPECT_EQ(shot->bDeleteMark, 1);
}

TEST_F(Shots, TheHostsAnnouncementMakesTheSameShotOnAClient)
{
    AddShotMessage sent;
    sent.shooterNr = 40;
    sent.shotNr = 41;
    sent.typeRow = ROW_BULLET;
    sent.world[0] = 300.0f, sent.world[1] = 800.0f, sent.world[2] = 12.5f;
    sent.vel[0] = 0.6f, sent.vel[1] = 1.6f, sent.vel[2] = -0.1f;
    sent.curve = -0.002f, sent.altitudeRate = 0.25f, sent.altitude = 12.5f;
    sent.attrs3 = 0x12345;
    sent.direction = 37;
    sent.elapsed = 9;
    net.beHost();
    net.bytes.clear();
    WriteAddShotMessage(sent);
    ASSERT_EQ(net.bytes.size(), 2u + kAddShotBodyLength);
    AddShotMessage read;
    ASSERT_TRUE(ReadAddShotMessage(net.bytes.data() + 2, kAddShotBodyLength, read));
    // The floats are compared byte for byte, so the message must carry them without any rounding.
    EXPECT_EQ(std::memcmp(&read.world, &sent.world, sizeof sent.world), 0);
    EXPECT_EQ(read.attrs3, sent.attrs3);
    EXPECT_EQ(read.direction, 37);
    EXPECT_FALSE(ReadAddShotMessage(net.bytes.data() + 2, kAddShotBodyLength - 1, read)) << "short";

    net.beClient();
    const std::vector<uint8_t> body(net.bytes.begin() + 2, net.bytes.end());
    // Host number 40 is not mapped to a local object yet, so the shot is refused and the number
    // logged.
    EXPECT_FALSE(AddShotFromHost(body.data(), static_cast<int32_t>(body.size())));
    EXPECT_EQ(netLog, "hostobjnr 40 invalid...\n") << "an unknown shooter";

    _OBJECT* shooter = make(objtest::ROW_UNIT);
    // The flag is set beforehand so that its clearing by the accepted shot can be seen below.
    shooter->lCmdFlags |= CMDFLAG_FIRE_ORDER;
    // The announcement names its shooter by host number; this mapping must exist before the call
    // that is to succeed.
    net_mapClientObject(40, shooter->sObjNr);
    ASSERT_TRUE(AddShotFromHost(body.data(), static_cast<int32_t>(body.size())));
    // The host's shot number 41 leads to the local object through the client table, as the local
    // index may differ.
    _OBJECT* shot = &gObjectArray[gClientObjNrs[41]];
    EXPECT_EQ(shot->sGroup, ROW_BULLET);
    EXPECT_EQ(shot->sHostObjNr, 41);
    // 37 - 32 = 5.
    EXPECT_EQ(shot->sDDir, 5) << "directions are taken modulo 32";
    EXPECT_EQ(shot->lAttrs3, 0x12345);
    EXPECT_FLOAT_EQ(shot->fShotDir[1], 1.6f);
    EXPECT_FLOAT_EQ(shot->fShotArc, -0.002f);
    EXPECT_EQ(shooter->lCmdFlags & CMDFLAG_FIRE_ORDER, 0) << "the loaded mark goes";

    netLog.clear();
    EXPECT_FALSE(AddShotFromHost(body.data(), static_cast<int32_t>(body.size())))
        << "the number still names a live shot";
    EXPECT_NE(netLog.find("still in use"), std::string::npos) << netLog;
    std::vector<uint8_t> bad = body;
    // The body is little-endian with the type row in bytes 4 and 5, after the two object numbers.
    // With both bytes at 0x7f the row reads 0x7f7f, which no loaded type has.
    bad[4] = 0x7f; // type row 0x7f21
    bad[5] = 0x7f;
    netLog.clear();
    // Number 41 is freed first, so that the refusal comes from the type row and not from the live
    // shot.
    net_forgetClientObject(41);
    EXPECT_FALSE(AddShotFromHost(bad.data(), static_cast<int32_t>(bad.size())));
    EXPECT_NE(netLog.find("type row"), std::string::npos) << netLog;
    bad = body;
    // Bytes 6 to 9 hold x; they now read 0x7fc00000, a quiet NaN. The fresh copy has its valid row
    // back and 41 is still free, so only the coordinate is wrong.
    bad[9] = 0x7f, bad[8] = 0xc0, bad[7] = 0, bad[6] = 0; // x NaN
    EXPECT_FALSE(AddShotFromHost(bad.data(), static_cast<int32_t>(bad.size())));
}
