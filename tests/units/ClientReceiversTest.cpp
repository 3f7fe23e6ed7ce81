// The client's receivers of movement, paths, shared state, object slots, groups and the shell's
// messages: a good message changes what it names, a bad number is skipped with a network-log line
// before anything is looked up or changed.
#include "units/WorldReceivers.h"

#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/geometry.h"
#include "services/ScreenState.h"
#include "units/ReceiverSupport.h"
#include "net/NetExecute.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "objects/store/BuildList.h"
#include "objects/commands/CmdProcess.h"
#include "map/FogOfWarMap.h"
#include "map/LevelObjects.h"
#include "objects/combat/Damage.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/Effects.h"
#include "objects/store/GameEvents.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/ops/PartyColors.h"
#include "objects/events/ObjectGpe.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/StateSync.h"
#include "services/ColorFade.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"
#include "services/ShellState.h"
#include "units/ObjectSteps.h"

#include "support/ByteBuilder.h"
#include "support/ClientWorld.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace km;

namespace {

using Package = unittest::ClientPackage;

// Numbers on the host's side. Messages name objects by them, and the client's own copy has to be
// looked up with ClientOf, as its number may differ.
constexpr int16_t kHostA = 40, kHostB = 41;
// The two uids differ so that a test can send a message with the right number and the wrong uid,
// as the unlock test does.
constexpr uint32_t kUidA = 9001, kUidB = 9002;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Starts each test as a client that already holds copies of two host objects. Tests send byte
// packages through Run and then read the copies, the global tables and the network log.
class ClientReceivers : public unittest::ClientWorld
{
protected:
    void SetUp() override
    {
        ClientWorld::SetUp();
        net.beClient();
        // The objects are made by the host's own message rather than directly, so the client's
        // number table knows them. The fields start with host number, uid and type row; 100 and
        // 200 are the place on the map.
        Run(Package()
                .i16(NETMSG_ADDOBJECT)
                .i16(kHostA)
                .i32(kUidA)
                .i16(objtest::ROW_UNIT)
                .i16(1)
                .i16(100)
                .i16(200)
                .i16(1)
                .done());
        Run(Package()
                .i16(NETMSG_ADDOBJECT)
                .i16(kHostB)
                .i32(kUidB)
                .i16(objtest::ROW_UNIT)
                .i16(1)
                .i16(300)
                .i16(200)
                .i16(1)
                .done());
        a = ClientOf(kHostA);
        b = ClientOf(kHostB);
        // The log is printed on failure because a refused message leaves its reason there. A fatal
        // failure in SetUp also keeps the test body from using a null pointer.
        ASSERT_NE(a, nullptr) << netLog;
        ASSERT_NE(b, nullptr) << netLog;
        // Drops what the setup wrote, so later searches find only lines caused by the test's own
        // messages.
        netLog.clear();
    }
    // Pause, level wait and screen fade are globals that the messages change, so they are put back
    // before the base class takes its world down.
    void TearDown() override
    {
        g_bPaused = false;
        g_lLevelStartWait = 0;
        g_screenFade = CColorFade{};
        ClientWorld::TearDown();
    }

    // One message each; `check` tells what it changed, `logged` the line a skipped one writes.
    struct Case
    {
        const char* what;
        std::function<void(Package&)> message;
        std::function<void(ClientReceivers&)> check;
        // Null means the log is not examined for this case; it does not demand an empty log.
        const char* logged = nullptr;
    };
    // Runs each case from the state that reset makes: reset, clear the log, build and run one
    // package, check. Nothing is reset after the last case, so a test that leaves global changes
    // behind has to undo them itself after the call.
    void RunCases(const std::vector<Case>& cases, const std::function<void()>& reset)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            reset();
            // Comes after the reset, so a line written while resetting cannot satisfy the search
            // for the expected one.
            netLog.clear();
            Package package;
            c.message(package);
            Run(package.done());
            c.check(*this);
            if (c.logged) {
                // A substring is enough, so the cases need not repeat the message name and number
                // that the log may put in front.
                EXPECT_NE(netLog.find(c.logged), std::string::npos) << netLog;
            }
        }
    }

public:
    // The two host objects every case starts from; the cases' checks read them.
    _OBJECT* a = nullptr;
    // The second object serves as owner, collection member, target or last effect of the first.
    // The tests that kill or free it do so at their end.
    _OBJECT* b = nullptr;
};

} // namespace

// Movement messages are mostly queued on the object and not applied on arrival, so many cases
// check the queue's length: more than zero for a good message, zero for a skipped one.
TEST_F(ClientReceivers, MovementAndPathsReachTheirObjectAndBadOnesChangeNothing)
{
    // Position, speed and direction messages carry no object number. They act on the current
    // update object, which this leading message selects.
    const auto update = [](Package& p) { p.i16(NETMSG_HOSTOBJUPDATE).i16(kHostA); };
    // The inner lambda copies the count, because it is stored in the case list and called after
    // this helper has returned.
    const auto queued = [](int16_t n) {
        return [n](ClientReceivers& t) { EXPECT_EQ(t.a->movQueue.sCount, n); };
    };
    const std::vector<Case> cases = {
        {"a position",
         [&](Package& p) {
             // One position message fills two queue entries, whereas a wanted speed or a stop
             // fills one.
             update(p);
             p.i16(NETMSG_SETPOSITION).f32(500.0f).f32(600.0f);
         },
         queued(2)},
        {"a position not finite",
         [&](Package& p) {
             update(p);
             p.i16(NETMSG_SETPOSITION).f32(kNaN).f32(600.0f);
         },
         queued(0), "position off the map"},
        {"a position beyond 16 bits",
         [&](Package& p) {
             // 1,000,000 is a finite number but exceeds the 32767 a signed 16-bit coordinate can
             // hold, so a check for finiteness alone would let it through.
             update(p);
             p.i16(NETMSG_SETPOSITION).f32(1e6f).f32(0.0f);
         },
         queued(0), "position off the map"},
        {"a position with no current object",
         [](Package& p) { p.i16(NETMSG_SETPOSITION).f32(500.0f).f32(600.0f); }, queued(0)},
        {"a wanted speed",
         [&](Package& p) {
             update(p);
             p.i16(NETMSG_SETNORMALSPEEDWANTED).f32(80.0f);
         },
         queued(1)},
        {"a wanted speed not finite",
         [&](Package& p) {
             update(p);
             p.i16(NETMSG_SETNORMALSPEEDWANTED).f32(kNaN);
         },
         queued(0), "speed not finite"},
        {"a speed factor",
         [&](Package& p) {
             update(p);
             p.i16(NETMSG_SETGPESPEEDFACTOR).f32(1.12f);
         },
         [](ClientReceivers& t) {
             // The new factor waits in the queue and the boost stays at 1.0. Applied at once, it
             // would also stretch the movement over time the object gathered before the message
             // came.
             ASSERT_EQ(t.a->movQueue.sCount, 1);
             EXPECT_EQ(t.a->movQueue.entry(0).sOpcode, MOVCMD_SETSPEEDFACTOR);
             EXPECT_EQ(t.a->fGpeBoost, 1.0f) << "not over the time the object gathered before";
         }},
        {"a speed factor not finite",
         [&](Package& p) {
             update(p);
             p.i16(NETMSG_SETGPESPEEDFACTOR).f32(kNaN);
         },
         queued(0), "speed factor not finite"},
        {"a drive direction beyond 31",
         [&](Package& p) {
             // Directions have 32 steps and wrap around: 35 becomes 35 - 32 = 3.
             update(p);
             p.i16(NETMSG_SETDRIVEDIRECTIONWANTED).i16(35);
         },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sDDWantedHost, 3); }},
        {"a negative drive direction",
         [&](Package& p) {
             // Wrapping also works below zero, where -1 becomes 31, the last direction, and not a
             // negative table index.
             update(p);
             p.i16(NETMSG_SETDRIVEDIRECTIONWANTED).i16(-1);
         },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sDDWantedHost, 31); }},
        {"a stop", [](Package& p) { p.i16(NETMSG_STOPMOVING).i16(kHostA); }, queued(1)},
        {"a stop for an unknown object", [](Package& p) { p.i16(NETMSG_STOPMOVING).i16(77); }, queued(0),
         "hostobjnr 77 invalid..."},
        {"a stop beyond the table", [](Package& p) { p.i16(NETMSG_STOPMOVING).i16(-5); }, queued(0),
         "hostobjnr -5 invalid..."},
        {"a place at once", [](Package& p) { p.i16(NETMSG_SETPOSITION_IMM).i16(kHostA).i16(640).i16(480); },
         [](ClientReceivers& t) {
             // This message names its object itself and bypasses the queue. The flight position
             // keeps y doubled, so 480 becomes 960 there.
             EXPECT_EQ(t.a->fX, 640.0f);
             EXPECT_EQ(t.a->fY, 480.0f);
             EXPECT_EQ(t.a->fFlightPos[1], 960.0f);
         }},
        {"a path of two points",
         [](Package& p) {
             p.i16(NETMSG_ADDNAVPOINTS).i16(kHostA).i16(2).f32(500).f32(400).f32(600).f32(450);
         },
         [](ClientReceivers& t) {
             // Points are stored as x, y pairs: index 0 is the x of the first point and index 3
             // the y of the second.
             ASSERT_EQ(t.a->sPathPointsStored, 2);
             EXPECT_EQ(t.a->aPathPoints[0], 500);
             EXPECT_EQ(t.a->aPathPoints[3], 450);
         }},
        {"the longest path the host sends",
         [](Package& p) {
             p.i16(NETMSG_ADDNAVPOINTS).i16(kHostA).i16(2046);
             // Keeps x between 100 and 999, so all 2046 points lie on the map and none can be
             // refused for its place.
             for (int32_t i = 0; i < 2046; ++i)
                 p.f32(static_cast<float>(100 + i % 900)).f32(400);
         },
         [](ClientReceivers& t) {
             // The last point, number 2045, starts at index 4090. Its x is 100 + 2045 % 900 = 345,
             // which shows that the end of the list arrived intact.
             ASSERT_EQ(t.a->sPathPointsStored, 2046);
             EXPECT_EQ(t.a->aPathPoints[2 * 2045], 100 + 2045 % 900);
         }},
        {"a path of no points", [](Package& p) { p.i16(NETMSG_ADDNAVPOINTS).i16(kHostA).i16(0); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sPathPointsStored, 0); }, "point count 0"},
        {"a path point off the map",
         [](Package& p) { p.i16(NETMSG_ADDNAVPOINTS).i16(kHostA).i16(1).f32(kNaN).f32(400); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sPathPointsStored, 0); }, "point off the map"},
        {"a cut path", [](Package& p) { p.i16(NETMSG_CUTPATH).i16(kHostA).i16(0).i16(70).i16(80); },
         [](ClientReceivers& t) {
             // With no stored path to keep, the cut leaves just the new point from the message.
             ASSERT_EQ(t.a->sPathPointsStored, 1);
             EXPECT_EQ(t.a->aPathPoints[0], 70);
         }},
        {"a path position not finite", [](Package& p) { p.i16(NETMSG_SETPATHPOS).i16(kHostA).f32(kNaN); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sPathPointsStored, 0); }, "remaining length not finite"},
        {"a command change beyond the list",
         [](Package& p) { p.i16(NETMSG_CHANGECOMMAND).i16(kHostA).i16(4).i16(1).i32(0); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->cmdGroupMembership.pCmdList, nullptr); }, "command index 4"},
    };
    // Clears the queue so that counts start at zero, drops the current update object, which the
    // case without one depends on, and frees the path so that stored point counts start at zero.
    RunCases(cases, [this] {
        a->movQueue.clear();
        net_setUpdateHostObject(-1);
        do_path_free(a, false);
    });
}

// A client processes an off-screen object once in many frames, so it may stand where its last
// step left it with time gathered that will still move it on. The host's remaining length is
// measured against where that time brings it: the object is advanced only by what it really
// trails the host, and never past it.
TEST_F(ClientReceivers, APathPositionCountsTheTimeAnObjectGatheredSinceItsLastStep)
{
    // One step of the host's word against the object's own gathered time; both the place where it
    // stands and the place it will reach are checked.
    struct Case
    {
        const char* what;
        float hostRemaining;
        float x;       // where the object stands afterwards
        float caughtUp; // where its gathered time brings it
    };
    // From x = 100 at 50 units a second with 400 ms gathered: the time brings it to 120, 480 short
    // of the point at 600.
    const std::vector<Case> cases = {
        {"the host ten units further on", 470.0f, 110.0f, 130.0f},
        {"the host where the time brings it", 480.0f, 100.0f, 120.0f},
        {"the host behind it", 490.0f, 100.0f, 120.0f},
    };
    // With no frame time added, the 400 ms set below are all the time that counts.
    g_lFrameTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->fX = 100.0f;
        a->fY = 200.0f;
        a->sOffsetX = a->sOffsetY = 0;
        // A level line from (100, 200) to (600, 200), so progress shows in x alone and y must stay
        // 200.
        do_path_setSinglePoint(a, 600, 200);
        a->fGpeBoost = 1.0f;
        a->fSpeed = a->fNormalSpeed = 50.0f;
        // 400 ms at 50 units a second is 20 units, taking the object from 100 to 120.
        a->lAccumTime = 400;
        // A remaining length of 470 puts the host at 600 - 470 = 130, ten beyond 120, so x goes
        // from 100 to 110. With 490 the host is at 110, behind the object, and x stays at 100.
        Run(Package().i16(NETMSG_SETPATHPOS).i16(kHostA).f32(c.hostRemaining).done());
        EXPECT_NEAR(a->fX, c.x, 0.01f);
        float x = 0.0f, y = 0.0f;
        // Asks where the gathered time will bring the object, which shows that the correction left
        // that time in place: 110 + 20 = 130 in the first case.
        GetCaughtUpPosition(a, x, y);
        EXPECT_NEAR(x, c.caughtUp, 0.01f);
        EXPECT_NEAR(y, 200.0f, 0.01f);
    }
    a->lAccumTime = 0;
}

// Party colours, cinema bars, a missile's heading, the build grid, the collision map, the last
// effect's height and a replay's view: each reaches what it names; a bad number changes nothing
// and leaves its line. The messages no client acts on run without a "not handled" line.
TEST_F(ClientReceivers, ColoursBarsHeadingsGridsAndTheLastEffectFollowTheHost)
{
    // The placement id cases read and write this grid, so it has to exist before the first message
    // and is deleted at the end.
    CreateOpsIdGrid(2048, 2048);
    // The missile cases measure their aim from this place: the target (110, 190) lies 10 to the
    // right and 10 up.
    a->fX = 100.0f;
    a->fY = 200.0f;
    const std::vector<Case> cases = {
        {"the party colours reset", [](Package& p) { p.i16(NETMSG_PARTYCOLORSRESET); },
         [](ClientReceivers&) {
             // Every party is compared, and the reset has given party 3 a foreign colour, so the
             // message has something to put right.
             for (int party = 0; party < kPartyColorCount; ++party)
                 EXPECT_EQ(GetPartyColor(party), g_StdPartyColors[party]) << party;
         }},
        {"the bars closing in", [](Package& p) { p.i16(NETMSG_SETCINESCOPE).i16(2); },
         [](ClientReceivers&) { EXPECT_EQ(g_cinescope.sDirection, 1); }},
        {"the bars opening out", [](Package& p) { p.i16(NETMSG_SETCINESCOPE).i16(0); },
         [](ClientReceivers&) { EXPECT_EQ(g_cinescope.sDirection, -1); }},
        {"the instant bars on", [](Package& p) { p.i16(NETMSG_SETCINESCOPE).i16(101); },
         [](ClientReceivers&) {
             // Values 100 and 101 switch the bars without movement, so the direction must stay 0.
             // Values 0 and 2 of the cases before set it to -1 and 1.
             EXPECT_EQ(g_cinescope.bInstant, 1);
             EXPECT_EQ(g_cinescope.sDirection, 0);
         }},
        {"the instant bars off", [](Package& p) { p.i16(NETMSG_SETCINESCOPE).i16(100); },
         [](ClientReceivers&) {
             EXPECT_EQ(g_cinescope.bInstant, 0);
             EXPECT_EQ(g_cinescope.sDirection, 0);
         }},
        {"a missile's heading beyond 31",
         [](Package& p) { p.i16(NETMSG_SETWEAPONDATA).i16(kHostA).i16(110).i16(190).i16(35); },
         [](ClientReceivers& t) {
             // Heading 35 wraps to 3, and both directions of the object take the wrapped value.
             EXPECT_EQ(t.a->sDDir, 3);
             EXPECT_EQ(t.a->sADir, 3);
             EXPECT_FLOAT_EQ(t.a->vDir[0], GetDir32Sin(3));
             // The y part is doubled, as it is in the flight position.
             EXPECT_FLOAT_EQ(t.a->fFlightVel[1], 2.0f * GetDir32Cos(3));
             EXPECT_FLOAT_EQ(t.a->fAimX, 10.0f);
             // The y distance is 190 - 200 = -10 and is stored doubled as -20, while the x
             // distance of 10 is stored as it is.
             EXPECT_FLOAT_EQ(t.a->fAimY2, -20.0f);
         }},
        {"a heading for an unknown object",
         [](Package& p) { p.i16(NETMSG_SETWEAPONDATA).i16(77).i16(110).i16(190).i16(3); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sDDir, 28); }, "hostobjnr 77 invalid..."},
        {"a placement id", [](Package& p) { p.i16(NETMSG_SETBUILDGRID).i32(130).i32(70).i16(5); },
         [](ClientReceivers&) { EXPECT_EQ(GetOpsIdCell(130, 70), 5); }},
        {"a placement id off the map", [](Package& p) { p.i16(NETMSG_SETBUILDGRID).i32(-64).i32(70).i16(5); },
         [](ClientReceivers&) { EXPECT_EQ(GetOpsIdCell(0, 70), kOpsIdNone); }, "position off the map"},
        {"a footprint without an object",
         [](Package& p) { p.i16(NETMSG_ORCOLLISIONMAP).i16(-1).i32(4).i16(-1).i16(-1).i16(0).i16(0); },
         [](ClientReceivers&) {}, "footprint without an object"},
        {"a rectangle of no width",
         [](Package& p) { p.i16(NETMSG_ANDCOLLISIONMAP).i16(-1).i32(4).i16(2).i16(3).i16(0).i16(5); },
         [](ClientReceivers&) {}, "rectangle of width 0"},
        {"a collision change for an unknown object",
         [](Package& p) { p.i16(NETMSG_ORCOLLISIONMAP).i16(77).i32(4).i16(2).i16(3).i16(4).i16(5); },
         [](ClientReceivers&) {}, "hostobjnr 77 invalid..."},
        {"the last effect's height",
         [](Package& p) { p.i16(NETMSG_LOBJ_SETOBJHEIGHT).i16(40); },
         [](ClientReceivers& t) {
             // The message names no object: it goes to the last noted effect object, which the
             // reset makes b. The height is kept both as an integer and as a float, and the two
             // have to agree.
             EXPECT_EQ(t.b->sObjHeight, 40);
             EXPECT_EQ(t.b->fHeight, 40.0f);
         }},
        {"a scroll position outside a replay", [](Package& p) { p.i16(NETMSG_SETSCROLLPOS).i32(640).i32(480); },
         [](ClientReceivers&) { EXPECT_EQ(CameraPositionX, 0); }, "outside a replay's playback"},
        {"a shock wave and the unused command nodes",
         [](Package& p) {
             // The client does not act on these messages but still has to read past their full
             // length. With a wrong length the next bytes would be taken for a message id.
             p.i16(NETMSG_ADDSHOCKWAVE);
             for (int i = 0; i < 17; ++i)
                 p.i16(static_cast<int16_t>(i));
             for (int16_t id : {NETMSG_ADDCOMMANDTOLIST_DEI, NETMSG_INSERTASAPCOMMANDINTOLIST}) {
                 p.i16(id).i16(kHostA);
                 // Both messages carry the object number and 46 more words. They follow each other
                 // in one package, so the second is found only if the first was skipped exactly.
                 for (int i = 0; i < 46; ++i)
                     p.i16(0);
             }
         },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->cmdGroupMembership.pCmdList, nullptr); }},
    };
    RunCases(cases, [this] {
        // A value that differs from the standard colour, so that the case which resets the colours
        // proves something.
        SetPartyColorValue(3, 0x123456);
        g_cinescope = CCinescope{};
        receivers::NoteEffectObject(b);
        CameraPositionX = CameraPositionY = 0;
        // Differs from the wrapped heading 3, so the case with an unknown object can show that a's
        // direction was left alone.
        a->sDDir = 28;
    });
    // RunCases clears the log before each case, so this sees only the lines of the last one, which
    // holds the messages that are skipped.
    EXPECT_EQ(netLog.find("not handled"), std::string::npos) << "the last case: " << netLog;
    // An effect that is gone takes no height.
    receivers::NoteEffectObject(b);
    // The object is freed after it was noted as the last effect, so the height message has to
    // notice that its target no longer exists.
    FreeObject(b->sObjNr, gObjectList, gObjectPool);
    netLog.clear();
    Run(Package().i16(NETMSG_LOBJ_SETOBJHEIGHT).i16(50).done());
    EXPECT_NE(netLog.find("no effect object"), std::string::npos) << netLog;
    // The object went back to the pool, so the pointer must not be used again.
    b = nullptr;
    DeleteOpsIdGrid();
    ResetPartyColorTables();
    g_cinescope = CCinescope{};
}

// A background object takes its values from the placement record of its id; without one, nothing.
TEST_F(ClientReceivers, ABackgroundObjectTakesItsValuesFromItsPlacement)
{
    // The table gets a single record, keyed by the id of a. Object b has no record, which is the
    // second half of the test.
    gOpsTable.sCount = 1;
    gOpsTable.records[0] = _OPSRECORD{};
    gOpsTable.records[0].sOpsId = static_cast<int16_t>(a->goid);
    gOpsTable.records[0].typeArea[0] = 7;
    // The values are 16-bit words laid over the record's bytes, low byte first. Value 3 covers
    // bytes 6 and 7, and a 1 in byte 7 makes it 256.
    gOpsTable.records[0].typeArea[7] = 1;
    // Both messages go in one package, because the second has no object number and relies on the
    // first to select the object.
    Run(Package().i16(NETMSG_HOSTOBJUPDATE).i16(kHostA).i16(NETMSG_INITBGOBJECT).done());
    EXPECT_EQ(a->sBgValues[0], 7);
    EXPECT_EQ(a->sBgValues[3], 256);
    Run(Package().i16(NETMSG_HOSTOBJUPDATE).i16(kHostB).i16(NETMSG_INITBGOBJECT).done());
    EXPECT_EQ(b->sBgValues[0], 0);
    // The placement table is global, so the record is emptied and the count taken back for later
    // tests.
    gOpsTable.records[0] = _OPSRECORD{};
    gOpsTable.sCount = 0;
}

// Supplies, collections, build lists and the HUD flags are reached through numbers in the message.
// Each group of cases has a valid number and one outside its table, and the latter must change no
// entry.
TEST_F(ClientReceivers, SharedStateIsCheckedAgainstItsTablesBeforeUse)
{
    const auto members = [](int32_t index) {
        return [index](ClientReceivers& t) {
            // A collection may not exist until something is added, so a null list counts as having
            // no members.
            const CObjectSet* set = do_col_getList(index, t.a);
            return set ? set->size() : size_t{0};
        };
    };
    const std::vector<Case> cases = {
        {"a party's supply", [](Package& p) { p.i16(NETMSG_SETPARTYSUPPLY).i16(3).i16(7); },
         [](ClientReceivers&) { EXPECT_EQ(g_Parties[3].sSupplyUsed, 7); }},
        {"a party's supply bound", [](Package& p) { p.i16(NETMSG_SETPARTYSUPPLYBOUND).i16(8).i16(-4); },
         [](ClientReceivers&) { EXPECT_EQ(g_Parties[8].sSupplyReserved, -4); }},
        {"the supply of party 9", [](Package& p) { p.i16(NETMSG_SETPARTYSUPPLY).i16(9).i16(7); },
         [](ClientReceivers&) {
             // Checks all parties, not just one, so a write that landed in a neighbouring record
             // would show.
             for (const PartyRecord& party : g_Parties)
                 EXPECT_EQ(party.sSupplyUsed, 0);
         },
         "party 9"},
        {"a member added", [](Package& p) { p.i16(NETMSG_COL_ADD).i16(kHostA).i16(1).i16(kHostB); },
         [&](ClientReceivers& t) { EXPECT_EQ(members(1)(t), 1u); }},
        {"collection 3", [](Package& p) { p.i16(NETMSG_COL_ADD).i16(kHostA).i16(3).i16(kHostB); },
         [&](ClientReceivers& t) {
             // Collection 3 is beyond the last one, and none of the real collections may have
             // taken the member in its place.
             for (int32_t i = 0; i < kObjectCollections; ++i)
                 EXPECT_EQ(members(i)(t), 0u);
         },
         "collection 3"},
        {"a member that names no object",
         [](Package& p) { p.i16(NETMSG_COL_ADD).i16(kHostA).i16(0).i16(99); },
         [&](ClientReceivers& t) { EXPECT_EQ(members(0)(t), 0u); }, "hostobjnr 99 invalid..."},
        {"an entry beyond the collection",
         [](Package& p) { p.i16(NETMSG_COL_REMOVEAT).i16(kHostA).i16(0).i16(5); },
         [&](ClientReceivers& t) { EXPECT_EQ(members(0)(t), 0u); }, "collection entry 5"},
        {"a network place not finite",
         [](Package& p) { p.i16(NETMSG_NW_ADDOBJECT).i16(kHostA).f32(kNaN).f32(10.0f); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->fX, 100.0f); }, "position off the map"},
        {"a unit joining a build list",
         [](Package& p) { p.i16(NETMSG_ADDUNIT2BUILDLIST).i16(kHostA).i16(objtest::ROW_UNIT); },
         [](ClientReceivers& t) {
             // The build list is made with its first entry; the asserted pointer guards the reads
             // below.
             ASSERT_NE(t.a->pBuildList, nullptr);
             EXPECT_EQ(t.a->pBuildList->asTypeRows[0], objtest::ROW_UNIT);
             EXPECT_EQ(t.a->pBuildList->asCounts[0], 1);
             // The flag is added to the state 1 that the reset set, so the open panel is kept and
             // only the order menu is marked.
             EXPECT_EQ(g_lHudState, 1u | HUD_ORDER_MENU_CHANGED);
         }},
        {"a build list entry of type row 0",
         [](Package& p) { p.i16(NETMSG_ADDUNIT2BUILDLIST).i16(kHostA).i16(0); },
         [](ClientReceivers& t) {
             // Type row 0 is refused before a list is made, so no empty list is left on the
             // object.
             EXPECT_EQ(t.a->pBuildList, nullptr);
             EXPECT_EQ(g_lHudState, 1u) << "the order menu stays";
         },
         "type row 0"},
        {"the local party's stock", [](Package& p) { p.i16(NETMSG_SETPARTYRESOURCES).i16(2).i32(0).i32(0).i32(0).i32(0); },
         [](ClientReceivers&) { EXPECT_EQ(g_lHudState, 1u | HUD_ORDER_MENU_REFRESH); }},
        {"another party's stock", [](Package& p) { p.i16(NETMSG_SETPARTYRESOURCES).i16(3).i32(0).i32(0).i32(0).i32(0); },
         [](ClientReceivers&) { EXPECT_EQ(g_lHudState, 1u); }},
        {"the stock of party 9", [](Package& p) { p.i16(NETMSG_SETPARTYRESOURCES).i16(9).i32(0).i32(0).i32(0).i32(0); },
         [](ClientReceivers&) { EXPECT_EQ(g_lHudState, 1u); }, "party 9"},
        {"the local party's stock under another HUD panel",
         [](Package& p) {
             // Set inside the message builder because that runs after the reset, which would put
             // the state back to 1. Under panel 2 the stock message must raise no refresh flag.
             g_lHudState = 2;
             p.i16(NETMSG_SETPARTYRESOURCES).i16(2).i32(0).i32(0).i32(0).i32(0);
         },
         [](ClientReceivers&) { EXPECT_EQ(g_lHudState, 2u); }},
        {"a build list entry beyond the data base",
         [](Package& p) { p.i16(NETMSG_SUBUNITFROMBUILDLIST).i16(kHostA).i16(30000); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->pBuildList, nullptr); }, "type row 30000"},
        {"an effect entry",
         [](Package& p) { p.i16(NETMSG_GPE_ADD).i16(kHostA).i16(0x105).i32(30).i32(2).i16(0); },
         [](ClientReceivers& t) {
             bool found = false;
             // The low byte of 0x105 is the kind 5. The entry may sit in any of the five slots, so
             // the loop looks through all of them.
             if (const _OBJECT_EFFECT_SLOT* slots = ObjectGpeSlots(t.a, 5))
                 for (int i = 0; i < 5; ++i)
                     found = found || (slots[i].bKind == 5 && slots[i].lTime == 30 && slots[i].lValue == 2);
             EXPECT_TRUE(found);
         }},
    };
    RunCases(cases, [this] {
        for (PartyRecord& party : g_Parties)
            party.sSupplyUsed = party.sSupplyReserved = 0;
        // Members and effects survive from one case to the next, so each collection is emptied;
        // otherwise the counts of the later cases would include earlier additions.
        for (int32_t i = 0; i < kObjectCollections; ++i)
            do_col_clear(i, a, false);
        ObjectGpeRemove(a, 5);
        delete a->pBuildList;
        // The list was just deleted, and later cases test this pointer against null to see whether
        // a message made a new one.
        a->pBuildList = nullptr;
        g_lHudState = 1;
        // Makes party 2 the local one, which is why the stock of party 2 refreshes the order menu
        // and that of party 3 does not.
        net.local = 2;
    });
    ResetHudState();
}

// One message sets many different fields, chosen by a slot number. The cases cover slots with
// plain values, slots with two packed 16-bit halves, values outside a slot's range and a slot that
// means nothing.
TEST_F(ClientReceivers, ObjectSlotsSetTheirFieldAndNoOtherSlotChangesAnything)
{
    const auto slot = [](int slotNr, int32_t value, int16_t host = kHostA) {
        // The layout is object number, slot as one byte, value as 32 bits. The captures are copies
        // because the returned lambda outlives this call.
        return [=](Package& p) { p.i16(NETMSG_SETOBJECTLONG).i16(host).u8(slotNr).i32(value); };
    };
    const std::vector<Case> cases = {
        {"the colour", slot(0, 0x00ff8000),
         [](ClientReceivers& t) { EXPECT_EQ(t.a->clrOverride, 0x00ff8000u); }},
        {"the party", slot(1, 2), [](ClientReceivers& t) { EXPECT_EQ(t.a->sParty, 2); }},
        {"party 9", slot(1, 9), [](ClientReceivers& t) { EXPECT_EQ(t.a->sParty, 1); }, "party 9"},
        {"the owner", slot(3, kHostB), [](ClientReceivers& t) { EXPECT_EQ(t.a->hOwner.uid, kUidB); }},
        {"an owner beyond the table", slot(3, 9000),
         [](ClientReceivers& t) { EXPECT_EQ(t.a->hOwner.uid, CObjHandle{}.uid); },
         "owner object number 9000"},
        {"the action mode", slot(4, 3), [](ClientReceivers& t) { EXPECT_EQ(t.a->sActionMode, 3); }},
        {"an action mode beyond 16 bits", slot(4, 70000),
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sActionMode, 0); }, "action mode 70000"},
        {"the silo state", slot(5, 1021), [](ClientReceivers& t) { EXPECT_EQ(t.a->sSiloState, 1021); }},
        {"the speeds", slot(6, static_cast<int32_t>((static_cast<uint32_t>(-50) << 16) | 100u)),
         [](ClientReceivers& t) {
             // The two halves are hundredths: the low word 100 gives 1.0 in the first element and
             // the high word -50 gives -0.5 in the second.
             EXPECT_FLOAT_EQ(t.a->vDir[0], 1.0f);
             EXPECT_FLOAT_EQ(t.a->vDir[1], -0.5f);
         }},
        {"a position", slot(7, (60 << 16) | 70),
         [](ClientReceivers& t) {
             // The high word is y and the low word x. The message gives the point including the
             // object's offset, so place and offset are added before comparing: 60 and 70.
             EXPECT_EQ(t.a->fY + static_cast<float>(t.a->sOffsetY), 60.0f);
             EXPECT_EQ(t.a->fX + static_cast<float>(t.a->sOffsetX), 70.0f);
         }},
        {"a position off the map", slot(7, static_cast<int32_t>(0xffff0046u)),
         [](ClientReceivers& t) { EXPECT_EQ(t.a->fY, 200.0f); }, "position off the map"},
        {"the acquire value", slot(9, 400), [](ClientReceivers& t) { EXPECT_EQ(t.a->lAcquireValue, 400); }},
        {"frozen interaction", slot(160, 1),
         [](ClientReceivers& t) { EXPECT_NE(t.a->lCmdFlags & CMDFLAG_FREEZE_INTERACTION, 0); }},
        {"slot 10", slot(10, 5),
         [](ClientReceivers& t) {
             // Slot 10 sets nothing; the fields of other slots are read to show that its value 5
             // did not end up in one of them.
             EXPECT_EQ(t.a->sParty, 1);
             EXPECT_EQ(t.a->clrOverride, 0u);
             EXPECT_EQ(t.a->lAcquireValue, 0);
         }},
        {"an unknown object", slot(4, 3, 77), [](ClientReceivers& t) { EXPECT_EQ(t.a->sActionMode, 0); },
         "NETMSG_SETOBJLONG: hostobjnr 77 invalid, trying to set 4 ..."},
    };
    RunCases(cases, [this] {
        a->clrOverride = 0;
        // The party is changed back through its routine and not by writing the field, and only
        // when a case has really changed it.
        if (a->sParty != 1)
            do_obj_setParty(1, a, false);
        a->hOwner = CObjHandle{};
        a->sActionMode = 0;
        a->sSiloState = 0;
        a->lAcquireValue = 0;
        a->lCmdFlags = 0;
        a->fX = 100.0f;
        a->fY = 200.0f;
    });
}

TEST_F(ClientReceivers, GroupsLocksAndFormationsFollowTheHost)
{
    // Joins b to the group of a. Both then have to point to the same list, which the next two
    // checks establish.
    Run(Package().i16(NETMSG_APPENDCMDGROUP).i16(kHostA).i16(kHostB).done());
    ASSERT_NE(a->cmdGroupMembership.pCmdGroupList, nullptr) << netLog;
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList, b->cmdGroupMembership.pCmdGroupList);

    // Two messages for the same object in one package: the place first, then direction and
    // formation, both recorded in the group of b.
    Run(Package()
            .i16(NETMSG_SETFORMATIONPOS)
            .i16(kHostB)
            .i16(400)
            .i16(300)
            .i16(NETMSG_SETFORMATIONDATA)
            .i16(kHostB)
            .i16(-90)
            .i16(3)
            .done());
    const CCmdGroup* group = b->cmdGroupMembership.pCmdGroup;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->lLastX, 400);
    EXPECT_EQ(group->lLastY, 300);
    // Angles are brought into the range from 0 up to 360, so -90 arrives as 270.
    EXPECT_EQ(group->lDirection, 270);
    EXPECT_EQ(group->lFormation, 3);

    Run(Package()
            .i16(NETMSG_LOCKOBJECT)
            .i16(kHostA)
            .i16(3)
            .i16(NETMSG_SETALLDIRECTIONS)
            .i16(kHostA)
            .i16(33)
            .done());
    EXPECT_EQ(a->sLockParty, 3);
    // Direction 33 wraps to 1, and the driven direction and the wanted aim direction both take it.
    EXPECT_EQ(a->sDDir, 1);
    EXPECT_EQ(a->sADWanted, 1);
    // A lock for no player, and an unlock naming another uid, change nothing.
    Run(Package().i16(NETMSG_LOCKOBJECT).i16(kHostA).i16(99).done());
    EXPECT_EQ(a->sLockParty, 3);
    EXPECT_NE(netLog.find("player 99"), std::string::npos) << netLog;
    // The object number is right but the uid belongs to b. The lock must hold, since a number
    // alone may by now stand for another object.
    Run(Package().i16(NETMSG_UNLOCKOBJECT).i16(kHostA).i32(static_cast<int32_t>(kUidB)).done());
    EXPECT_EQ(a->sLockParty, 3);
    EXPECT_NE(netLog.find("NETMSG_UNLOCKOBJECT: uniqueid invalid..."), std::string::npos) << netLog;
    Run(Package().i16(NETMSG_UNLOCKOBJECT).i16(kHostA).i32(static_cast<int32_t>(kUidA)).done());
    // -1 is the value of an object that no party has locked.
    EXPECT_EQ(a->sLockParty, -1);

    Run(Package().i16(NETMSG_RELEASEFROMCMDGROUP).i16(kHostA).done());
    // After the release a may have no list at all or one of its own. Both are accepted, as long as
    // it is not the one b is in.
    EXPECT_TRUE(a->cmdGroupMembership.pCmdGroupList == nullptr ||
                a->cmdGroupMembership.pCmdGroupList != b->cmdGroupMembership.pCmdGroupList);
    // A group message naming an unknown second object joins nothing.
    Run(Package().i16(NETMSG_APPENDCMDGROUP).i16(kHostA).i16(88).done());
    EXPECT_NE(netLog.find("hostobjnr 88 invalid..."), std::string::npos) << netLog;
}

// Goes through the messages that act on the whole client: level start, screen fades and pause.
// They run in sequence, and each builds on what the one before left in the fade or the clock.
TEST_F(ClientReceivers, TheHostsLevelStartFadesAndPauseReachTheClient)
{
    g_lLevelStartWait = 1;
    Run(Package().i16(NETMSG_INITEND).done());
    EXPECT_EQ(g_lLevelStartWait, 0);

    // Both colours start at 0, so the opaque black read after command 0 must come from the
    // message.
    g_screenFade.lStartColor = g_screenFade.lTargetColor = 0;
    Run(Package().i16(NETMSG_SCREENCMD).i16(0).i32(0).i32(0).done());
    EXPECT_EQ(g_screenFade.getColor(), CColorFade::kOpaqueBlack);
    Run(Package().i16(NETMSG_SCREENCMD).i16(1).i32(0).i32(0).done());
    EXPECT_EQ(g_screenFade.lTargetColor, 0u);
    // Command 3 uses both of its values, a target colour and a duration of 500; the target can be
    // read at once, before the fade has run.
    Run(Package().i16(NETMSG_SCREENCMD).i16(3).i32(0x40102030).i32(500).done());
    EXPECT_EQ(g_screenFade.lTargetColor, 0x40102030u);
    Run(Package().i16(NETMSG_SCREENCMD).i16(7).i32(0).i32(0).done());
    // The unknown command 7 carries the colour 0. The target staying at the earlier colour shows
    // that the value was not taken.
    EXPECT_EQ(g_screenFade.lTargetColor, 0x40102030u);
    EXPECT_NE(netLog.find("screen command 7"), std::string::npos) << netLog;

    Run(Package().i16(NETMSG_PAUSEGAME).i16(0).i16(1).i32(4000).done());
    EXPECT_TRUE(g_bPaused);
    // The host's tick comes with the pause and replaces the client's clock, and it does so again
    // when the pause ends, so both sides go on from the same time.
    EXPECT_EQ(g_lGameTick, 4000);
    Run(Package().i16(NETMSG_PAUSEGAME).i16(0).i16(0).i32(4500).done());
    EXPECT_FALSE(g_bPaused);
    EXPECT_EQ(g_lGameTick, 4500);
}

// Covers many small messages in one table. Each case changes a single field or entry, and the
// reset gives these fields values that the good messages do not send.
TEST_F(ClientReceivers, PartyAnimationEffectAndNotificationMessagesReachTheirObject)
{
    const auto named = [](int16_t id, int16_t host = kHostA) {
        // Starts a message with its id and the object number; the caller appends the rest. Id and
        // number are copied because the lambda is called later.
        return [id, host](Package& p) { p.i16(id).i16(host); };
    };
    // Notifications are kept for the party this machine plays.
    const auto events = [] { return gGameEvents.records().size(); };
    const std::vector<Case> cases = {
        {"a party's race", [](Package& p) { p.i16(NETMSG_SETPARTYRACE).i16(2).i16(3); },
         [](ClientReceivers&) { EXPECT_EQ(g_Parties[2].sRace, 3); }},
        {"a race beyond the data", [](Package& p) { p.i16(NETMSG_SETPARTYRACE).i16(2).i16(4); },
         [](ClientReceivers&) { EXPECT_EQ(g_Parties[2].sRace, 0); }, "race 4"},
        {"a race of party 9", [](Package& p) { p.i16(NETMSG_SETPARTYRACE).i16(9).i16(1); },
         [](ClientReceivers&) {}, "party 9"},
        {"a party's power supply", [](Package& p) { p.i16(NETMSG_SETPARTYPOWERSUPPLY).i16(2).i16(40); },
         [](ClientReceivers&) { EXPECT_EQ(gPartyPowerSupply[2], 40); }},
        {"the power supply of party -3", [](Package& p) { p.i16(NETMSG_SETPARTYPOWERSUPPLY).i16(-3).i16(40); },
         [](ClientReceivers&) {}, "party -3"},
        {"an animation channel started in the writer's order",
         [&](Package& p) { named(NETMSG_DO_ANIMSTART)(p); p.i16(1).i16(4).i16(9).i16(50).i16(2); },
         [](ClientReceivers& t) {
             // After the channel the message holds start, end, speed and mode. The four values
             // differ, so a swapped pair would fail here.
             EXPECT_EQ(t.a->anims[1].start, 4);
             EXPECT_EQ(t.a->anims[1].end, 9);
             EXPECT_EQ(t.a->anims[1].speed, 50);
             EXPECT_EQ(t.a->anims[1].mode, 2);
         }},
        {"channel 4", [&](Package& p) { named(NETMSG_DO_ANIMSTART)(p); p.i16(4).i16(4).i16(9).i16(50).i16(2); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->anims[4].mode, -1); }, "animation channel 4"},
        {"a still frame", [&](Package& p) { named(NETMSG_DO_ANIMINIT)(p); p.i16(0).i16(7); },
         [](ClientReceivers& t) {
             // A still frame has no range to run through: the frame is stored directly and the
             // channel gets mode 4.
             EXPECT_EQ(t.a->anims[0].frame, 7);
             EXPECT_EQ(t.a->anims[0].mode, 4);
         }},
        {"a still frame on channel -1", [&](Package& p) { named(NETMSG_DO_ANIMINIT)(p); p.i16(-1).i16(7); },
         [](ClientReceivers&) {}, "animation channel -1"},
        {"the complex code", [&](Package& p) { named(NETMSG_SETCOMPLEXTYPE)(p); p.u8('H').u8('Q'); },
         [](ClientReceivers& t) { EXPECT_STREQ(t.a->szCType, "HQ"); }},
        {"a direction vector", [&](Package& p) { named(NETMSG_STARTOBJECTDYING)(p); p.f32(0.6f).f32(-0.8f); },
         [](ClientReceivers& t) {
             EXPECT_FLOAT_EQ(t.a->vDir[0], 0.6f);
             EXPECT_FLOAT_EQ(t.a->vDir[1], -0.8f);
         }},
        {"a direction not finite", [&](Package& p) { named(NETMSG_STARTOBJECTDYING)(p); p.f32(kNaN).f32(1.0f); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->vDir[0], 0.0f); }, "direction not finite"},
        {"a build time", [&](Package& p) { named(NETMSG_SETCURRBUILDSTATUS)(p); p.i32(1234); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->lBuildTime, 1234); }},
        {"status effects on", [&](Package& p) { named(NETMSG_ASSIGNOBJECTEFFECTS)(p); p.i32(0x4); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->lEffectBits & 0x4, 0x4); }},
        {"a party colour", [](Package& p) { p.i16(NETMSG_PARTYCOLORSSET).i16(3).i32(0x00123456); },
         [](ClientReceivers&) { EXPECT_EQ(GetPartyColor(3) & 0xffffffu, 0x123456u); }},
        {"a colour of party -1", [](Package& p) { p.i16(NETMSG_PARTYCOLORSSET).i16(-1).i32(0); },
         [](ClientReceivers&) {}, "party -1"},
        {"a view centre for party 12", [](Package& p) { p.i16(NETMSG_SETSCROLLCENTERPOS).i16(12).i32(5).i32(5); },
         [](ClientReceivers&) {}, "NETMSG_SETSCROLLCENTERPOS (72): party 12"},
        {"a notification at a place",
         [](Package& p) { p.i16(NETMSG_ADDGAMEEVENT).i16(ObjLocalParty()).i32(300).i32(400).i32(-1).i16(1).i16(0); },
         [&](ClientReceivers&) { EXPECT_EQ(events(), 1u); }},
        {"a notification for an object",
         [](Package& p) { p.i16(NETMSG_ADDGAMEEVENT).i16(ObjLocalParty()).i32(0).i32(0).i32(kHostA).i16(1).i16(0); },
         [&](ClientReceivers& t) {
             // Must be a fatal check, because the next line reads the first record.
             ASSERT_EQ(events(), 1u);
             // The message names the object by its host number, but the record has to keep the
             // client's own id.
             EXPECT_EQ(gGameEvents.records()[0].goid, t.a->goid);
         }},
        {"a notification for object 8192",
         [](Package& p) { p.i16(NETMSG_ADDGAMEEVENT).i16(1).i32(0).i32(0).i32(8192).i16(1).i16(0); },
         [&](ClientReceivers&) { EXPECT_EQ(events(), 0u); }, "object 8192"},
        {"the rally point", [](Package& p) { p.i16(NETMSG_SETOBJECTLONG).i16(kHostA).u8(8).i32((160 << 16) | 150); },
         [](ClientReceivers& t) {
             // The same packing as for a position: x is the low word 150, y the high word 160.
             EXPECT_EQ(t.a->sRallyX, 150);
             EXPECT_EQ(t.a->sRallyY, 160);
         }},
        {"self-destruction without an update object", named(NETMSG_DESTROYYOURSELF),
         [](ClientReceivers& t) { EXPECT_NE(t.a->sState, 110); }, "no current update object"},
        {"self-destruction",
         [&](Package& p) {
             // The message carries an object number of its own, yet it is refused without a
             // current update object, as the case before shows. So the object is selected first.
             p.i16(NETMSG_HOSTOBJUPDATE).i16(kHostA);
             named(NETMSG_DESTROYYOURSELF)(p);
         },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->sState, 110); }},
        {"an unknown object", [&](Package& p) { named(NETMSG_SETCURRBUILDSTATUS, 77)(p); p.i32(5); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->lBuildTime, 0); }, "hostobjnr 77 invalid..."},
    };
    RunCases(cases, [this] {
        g_Parties[2].sRace = 0;
        gPartyPowerSupply[2] = 0;
        for (_DOANIM& anim : a->anims)
            anim = _DOANIM{};
        // Has to follow the loop, which resets this channel as well. The -1 lets the refused case
        // for channel 4 show that its mode was not written.
        a->anims[4].mode = -1;
        a->szCType[0] = '\0';
        a->vDir[0] = a->vDir[1] = 0.0f;
        a->lBuildTime = 0;
        a->lEffectBits = 0;
        // Any state other than 110 will do, so the self-destruction cases can tell whether the
        // message took effect.
        a->sState = 2;
        a->sRallyX = a->sRallyY = 0;
        gGameEvents.clear();
        net_setUpdateHostObject(-1);
    });
    gGameEvents.clear();

    // A kill with the silent flag takes the object out at once.
    Run(Package().i16(NETMSG_KILLOBJECT).i16(kHostB).i16(1).done());
    EXPECT_TRUE(b->bDead);
}

// Factor and tick travel in one message and have to be taken or refused together.
TEST_F(ClientReceivers, TheHostsSpeedFactorAndTickReachTheClientAndANonsenseFactorIsSkipped)
{
    const float saved = speedFactor;
    Run(Package().i16(NETMSG_SETGAMESPEED).f32(4.0f).i32(5000).done());
    EXPECT_EQ(speedFactor, 4.0f);
    // The clock goes on from the host's tick by the real time the step took.
    EXPECT_GE(g_lGameTick, 5000);
    // The upper bound leaves up to a second of real time for the step, and stays below the tick
    // 7000 that the refused messages carry.
    EXPECT_LT(g_lGameTick, 6000);
    // A factor too large for the log's hundredths is logged at their bound.
    for (const float bad : {kNaN, -2.0f, 0.0f, 1.0e6f, 1.0e30f, -1.0e30f}) {
        netLog.clear();
        Run(Package().i16(NETMSG_SETGAMESPEED).f32(bad).i32(7000).done());
        EXPECT_EQ(speedFactor, 4.0f) << bad;
        // The refused messages bring tick 7000. A clock still below 6000 shows that the tick was
        // dropped along with the factor.
        EXPECT_LT(g_lGameTick, 6000) << bad;
        EXPECT_NE(netLog.find("speed factor out of range"), std::string::npos) << netLog;
    }
    speedFactor = saved;
}

// Messages whose fields have to be read in the order the host writes them. Distinct values in
// neighbouring fields make a wrong order or width show up.
TEST_F(ClientReceivers, TimersTargetsEffectsAndUpgradesFollowTheHostsLayouts)
{
    const auto named = [](int16_t id, int16_t host = kHostA) {
        return [id, host](Package& p) { p.i16(id).i16(host); };
    };
    // The reset releases the command group, so a group that exists afterwards was made by the
    // message, and a null one shows that the message was refused before making it.
    const auto group = [](ClientReceivers& t) { return t.a->cmdGroupMembership.pCmdGroup; };
    const std::vector<Case> cases = {
        {"a timer started", [&](Package& p) { named(NETMSG_TIMER_START)(p); p.u8(3).i32(700).u8(1); },
         [](ClientReceivers& t) {
             // The layout is timer number in one byte, period in 32 bits, loop flag in one byte.
             EXPECT_EQ(t.a->timers[3].period, 700);
             EXPECT_TRUE(t.a->timers[3].looped);
         }},
        {"timer 7", [&](Package& p) { named(NETMSG_TIMER_START)(p); p.u8(7).i32(700).u8(1); },
         [](ClientReceivers& t) { EXPECT_EQ(t.a->timers[7].period, 0); }, "timer 7"},
        {"a ground target as the host records it",
         [&](Package& p) { named(NETMSG_SETGROUNDTARGET)(p); p.i32(kUidA).i16(1400).i16(900).i16(256); },
         [&](ClientReceivers& t) {
             ASSERT_NE(group(t), nullptr);
             EXPECT_EQ(group(t)->sGroundTargetRadius, 256);
         }},
        {"a ground line", [&](Package& p) { named(NETMSG_SETGROUNDLINE)(p); p.i32(kUidA).i16(1).i16(2).i16(3); },
         [&](ClientReceivers& t) {
             ASSERT_NE(group(t), nullptr);
             EXPECT_EQ(group(t)->sGroundLine[0], 1);
             EXPECT_EQ(group(t)->sGroundLine[2], 3);
         }},
        {"a preferred target group beyond the data base",
         [&](Package& p) { named(NETMSG_SETPREFERREDTARGETGROUP)(p); p.i32(kUidA).i16(32000); },
         [&](ClientReceivers& t) { EXPECT_EQ(group(t), nullptr); }, "type row 32000"},
        {"a preferred target", [&](Package& p) { named(NETMSG_SETPREFERREDTARGET)(p); p.i32(kUidA).i16(kHostB).i32(kUidB); },
         [&](ClientReceivers& t) {
             ASSERT_NE(group(t), nullptr);
             // The target is read through the lookup, not from the raw fields, so number and uid
             // of b must have been stored as a pair that still resolves.
             EXPECT_EQ(CCmdGroup::getPreferredTargetObject(group(t)), t.b);
         }},
        {"a preferred target the client does not have",
         [&](Package& p) { named(NETMSG_SETPREFERREDTARGET)(p); p.i32(kUidA).i16(66).i32(1); },
         [&](ClientReceivers& t) { EXPECT_EQ(group(t), nullptr); }, "hostobjnr 66 invalid..."},
        {"an upgrade researched, the upgrade before its state",
         [](Package& p) { p.i16(NETMSG_SETUPGRADESTATE).i16(1).i16(5).i16(2); },
         [](ClientReceivers&) {
             // The fields are party 1, upgrade 5, state 2. If upgrade and state were read the
             // other way round, entry 2 would get the value 5 and entry 5 would stay 0.
             ASSERT_GT(g_Parties[1].upgradeStates.size(), 5u);
             EXPECT_EQ(g_Parties[1].upgradeStates[5], 2);
         }},
        {"an effect object of the refused kind",
         [](Package& p) { p.i16(NETMSG_ADDOTAO_PARAM).i16(100).i16(100).i16(-32763).i32(0); },
         [](ClientReceivers&) {}, "effect kind -32763"},
        {"the effect parent", named(NETMSG_SETOTAOPARENT), [](ClientReceivers& t) { EXPECT_EQ(gEffectParent, t.a); }},
        {"a free effect off the map",
         [](Package& p) { p.i16(NETMSG_FXE_CAST_FREE).f32(kNaN).f32(1.0f).i16(objtest::ROW_UNIT).i16(1); },
         [](ClientReceivers&) {}, "place off the map"},
        {"a debug map", [](Package& p) { p.i16(NETMSG_DBG_SETROUTEMAP).i32(0).i16(0).bytes.resize(p.bytes.size() + 256); },
         [](ClientReceivers&) {}, "not executed"},
    };
    const std::vector<int16_t> upgrades = g_Parties[1].upgradeStates;
    // Eight zeroed states, so that entry 5 exists and starts with a value other than the 2 the
    // message sends.
    g_Parties[1].upgradeStates.assign(8, 0);
    RunCases(cases, [this] {
        a->timers[3] = _cyclicCounter{};
        // Without this a group made by an earlier case would still be there, and the refused
        // target cases could not expect null.
        ReleaseCmdGroup(&a->cmdGroupMembership);
        gEffectParent = nullptr;
    });
    gEffectParent = nullptr;
    g_Parties[1].upgradeStates = upgrades;
}

// The host's ghost building arrives as the host's writer sends it: made at the point with the
// host's uid, mapped and current, so the state messages behind it reach it.
TEST_F(ClientReceivers, AGhostBuildingIsMadeMappedAndCurrent)
{
    // The counter message has no object number. It is put behind the ghost in the same package, so
    // it arrives only if making the ghost also made it the current update object.
    Run(Package()
            .i16(NETMSG_ADDGHOSTBUILDING)
            .i16(60)
            .i32(7777)
            .i16(objtest::ROW_UNIT)
            .i16(640)
            .i16(320)
            .i16(NETMSG_SETSCNT)
            .i16(1)
            .i16(9)
            .done());
    const _OBJECT* ghost = ClientOf(60);
    ASSERT_NE(ghost, nullptr) << netLog;
    EXPECT_EQ(ghost->uid, 7777u);
    EXPECT_EQ(ghost->sGroup, 926);
    // The place in the message is where the object's own place and its offset add up, so the sum
    // is compared and not fX alone.
    EXPECT_EQ(ghost->fX + ghost->sOffsetX, 640.0f);
    EXPECT_EQ(ghost->sCnt[0], 9) << "the counter message went to the ghost";
    // A second one on a number in use, and one with no uid, make nothing.
    Run(Package().i16(NETMSG_ADDGHOSTBUILDING).i16(60).i32(7778).i16(0).i16(0).i16(0).done());
    EXPECT_EQ(ClientOf(60), ghost);
    EXPECT_NE(netLog.find("object number still in use"), std::string::npos) << netLog;
    // Number 61 is free, so only the uid of 0 can be the reason that nothing is made.
    Run(Package().i16(NETMSG_ADDGHOSTBUILDING).i16(61).i32(0).i16(0).i16(0).i16(0).done());
    EXPECT_EQ(ClientOf(61), nullptr);
}

// The host's fog opening reaches only the named party's own client; a bad party or place is skipped.
TEST_F(ClientReceivers, AFogOpeningUncoversTheLocalPartysMapOnly)
{
    const int16_t local = ObjLocalParty();
    CFogOfWarMap fog;
    fog.create(32, 2048, 2048);
    CFogOfWarMap* saved = g_Parties[local].pFogOfWar;
    // The party record holds only a pointer to this local map, so the old pointer must be put back
    // before the function ends.
    g_Parties[local].pFogOfWar = &fog;
    ASSERT_TRUE(fog.isCovered(500.0f, 500.0f));
    // Picks a valid party that is not the local one, whichever party this machine plays.
    Run(Package().i16(NETMSG_OPENFOW).i16(local == 1 ? 2 : 1).i32(500).i32(500).i16(200).i16(50).done());
    EXPECT_TRUE(fog.isCovered(500.0f, 500.0f)) << "another party's opening";
    Run(Package().i16(NETMSG_OPENFOW).i16(9).i32(500).i32(500).i16(200).i16(50).done());
    Run(Package().i16(NETMSG_OPENFOW).i16(local).i32(-5).i32(500).i16(200).i16(50).done());
    EXPECT_TRUE(fog.isCovered(500.0f, 500.0f));
    EXPECT_NE(netLog.find("NETMSG_OPENFOW (199): party 9"), std::string::npos) << netLog;
    EXPECT_NE(netLog.find("place off the map"), std::string::npos) << netLog;
    Run(Package().i16(NETMSG_OPENFOW).i16(local).i32(500).i32(500).i16(200).i16(50).done());
    EXPECT_FALSE(fog.isCovered(500.0f, 500.0f));
    // The map was made with a cell size of 32, so the next column lies well within the radius of
    // 200 and must have no cover left.
    EXPECT_EQ(fog.coverAt(fog.cellColumn(500.0f) + 1, fog.cellRow(500.0f)), 0) << "radius 200 reaches a cell away";
    EXPECT_TRUE(fog.isCovered(1500.0f, 1500.0f)) << "outside the circle";
    g_Parties[local].pFogOfWar = saved;
}
