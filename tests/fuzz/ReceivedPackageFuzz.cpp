// Fuzz target: received package bytes (net_addReceived). A refused chunk leaves the receive buffer as
// it was; whatever is kept runs as whole packages whose messages stay inside them.
#include "FuzzTarget.h"
#include "control/Selection.h"
#include "control/SelectionGroups.h"
#include "net/PlayerTable.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "units/BuildingComplex.h"
#include "units/EffectAnimations.h"
#include "units/HostRequests.h"
#include "units/OrderMenu.h"
#include "units/OrderClicks.h"
#include "units/WorkRequests.h"
#include "kmgen_lib/ByteCodec.h"
#include "net/Multiplayer.h"
#include "net/NetMsgCatalogue.h"
#include "objects/commands/CmdNode.h"
#include "objects/combat/ShotMessage.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The player in whose name CheckPackage runs every request, whichever connection the package came
// from. MakeRequestObjects gives it a party.
constexpr int16_t kFuzzPlayer = 3;

// Writes a few packages with the project's own send buffers.
struct Capture : NetTransport
{
    // Each send is appended, so the packages lie back to back as they would in a received stream.
    std::vector<uint8_t> bytes;
    bool send(const uint8_t* data, int32_t length) override
    {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    const char* lastError() const override { return ""; }
};

// Builds the seed in three sends: an immediate package with a text, a normal package with the
// host's messages, and an immediate one with a client's requests. The resets come first so that
// nothing written earlier gets into them.
std::vector<uint8_t> WrittenPackages()
{
    Capture capture;
    net_setTransport(&capture);
    net_resetPackage();
    net_resetImmPackage();
    const char text[] = "hello";
    // The length counts the message id too: four shorts make 8 bytes, and "hello" with its
    // terminator 6, so 14.
    net_setImmMsgLength(static_cast<int16_t>(8 + sizeof text));
    net_writeImmShort(17);
    net_writeImmShort(1);
    net_writeImmShort(-1);
    net_writeImmShort(static_cast<int16_t>(sizeof text));
    net_writeImmData(static_cast<int32_t>(sizeof text), text);
    SendImmediatePackage();
    net_writeShort(500);
    net_writeShort(12);
    net_writeShort(502);
    net_writeFloat(1.5f);
    net_writeFloat(-3.0f);
    // An object animation start: host number, frame, mode, first, last, period, step.
    for (int16_t v : {56, 12, 4, 2, 1, 9, 40, -1})
        net_writeShort(v);
    // Three shorts around four longs: 4 bytes for the id and the 12, 16 for the longs and 2 for
    // the short before them, 22 in all.
    net_setMsgLength(4 + 2 * 8 + 2);
    net_writeShort(170);
    net_writeShort(12);
    net_writeShort(2);
    for (int i = 0; i < 4; ++i)
        net_writeLong(i * 100);
    // A command node of a group's list and its first text.
    km::CCmdNode* node = km::NewCmdNode(km::GROUPCMD_GO, 10, 20, nullptr);
    // The message carries the node's stored image, not the node, so the node can be deleted as
    // soon as the image is written.
    uint8_t image[km::kCmdNodeStoredSize];
    km::WriteCmdNode(*node, image);
    delete node;
    net_writeShort(400);
    net_writeShort(12);
    net_writeData(static_cast<int32_t>(sizeof image), image);
    const char depot[] = "Depot";
    // Three shorts and the text with its terminator: 6 + 6 = 12 bytes.
    net_setMsgLength(static_cast<int16_t>(6 + sizeof depot));
    net_writeShort(408);
    net_writeShort(1);
    net_writeShort(static_cast<int16_t>(sizeof depot));
    net_writeData(static_cast<int32_t>(sizeof depot), depot);
    // A shot the host fired.
    km::AddShotMessage shot;
    shot.shooterNr = 12;
    shot.shotNr = 30;
    shot.typeRow = 3;
    shot.world[0] = 300.0f, shot.world[1] = 640.0f, shot.world[2] = 8.0f;
    shot.vel[0] = 1.0f;
    km::WriteAddShotMessage(shot);
    // A trail puff of the host's missile.
    km::RecordEffectAnimation({295, 395, 129, 13234, 13239, 200, 0, 2});
    // A complex the host built and a building it upgraded.
    km::BuildComplexMsg complex;
    complex.row = 16;
    std::strcpy(complex.name, "Complex_GROUP_HU_BARRACK");
    std::strcpy(complex.code, "01");
    complex.party = 1;
    complex.x = 1000;
    complex.y = 1000;
    // The message is built in a vector of its own and then copied as one piece into the package
    // being written.
    std::vector<uint8_t> built;
    km::AppendBuildComplexMsg(complex, built);
    net_writeData(static_cast<int32_t>(built.size()), built.data());
    net_writeShort(48);
    net_writeShort(12);
    net_writeLong(66001);
    net_writeShort(18);
    SendPackage(7);
    // A client's selection and order requests: a pre-selection, the selection, a rectangle, a
    // join, a move and the deselection.
    net_setImmMsgLength(6 + 6 * 2);
    net_writeImmShort(220);
    net_writeImmShort(kFuzzPlayer);
    net_writeImmShort(2);
    // Each entry is a short and a long, 6 bytes. Two of them after the three shorts give the 18
    // bytes set as the length above; another entry here needs a longer length there.
    for (int16_t nr : {1, 2}) {
        net_writeImmShort(nr);
        net_writeImmLong(nr);
    }
    for (int16_t id : {105, 216, 104}) {
        net_writeImmShort(id);
        net_writeImmShort(kFuzzPlayer);
        net_writeImmLong(4);
    }
    net_writeImmShort(200);
    net_writeImmShort(kFuzzPlayer);
    net_writeImmLong(0);
    net_writeImmShort(300);
    net_writeImmShort(400);
    net_writeImmShort(217);
    net_writeImmShort(kFuzzPlayer);
    // A rally point and the three target requests, naming object 1 as the client saw it.
    for (int16_t v : {204, 1, 1, 0, 300, 400, -1, -1, -1})
        net_writeImmShort(v);
    for (int16_t v : {255, 1, 1, 0, 1})
        net_writeImmShort(v);
    for (int16_t v : {258, 1, 1, 0, 300, 400, 256})
        net_writeImmShort(v);
    for (int16_t v : {260, 1, 1, 0, 2, 2, 0})
        net_writeImmShort(v);
    // The order menu's requests: a unit, an upgrade, a squad, a special action, all units.
    for (int16_t v : {250, 1, 1})
        net_writeImmShort(v);
    for (int16_t id : {256, 273, 274}) {
        // The constants are spelled as int16_t because id already is one: a braced list in a range
        // for needs a single element type.
        for (int16_t v : {id, int16_t{1}, int16_t{1}, int16_t{0}, int16_t{3}})
            net_writeImmShort(v);
    }
    for (int16_t v : {276, 1, 1, 0})
        net_writeImmShort(v);
    // Boarding and entering a hub: player, order flags, object 1 and its uid.
    for (int16_t id : {NETMSG_ITIF_ENTERTRANSPORTER, NETMSG_ITIF_ENTERHUB}) {
        for (int16_t v : {id, kFuzzPlayer, int16_t{0}, int16_t{0}, int16_t{1}})
            net_writeImmShort(v);
        // The uid is a long, so it cannot go through the list of shorts above.
        net_writeImmLong(1);
    }
    // The other orders of the player's units, a cancelled unit, a ground line and an unlock.
    const auto put = [](std::initializer_list<int16_t> values) {
        // The values go out as plain shorts with no separator. A message ends where its size says,
        // so one call can hold several.
        for (int16_t v : values)
            net_writeImmShort(v);
    };
    put({201, kFuzzPlayer, 100, 200, 300, 200});
    put({202, kFuzzPlayer, 2, 2, 0, 0, 0});
    put({203, kFuzzPlayer, 300, 400, 200, 1, 2, 1, 0, 0});
    put({207, kFuzzPlayer, 1, -1, 400, 300, 0, 0});
    // Four messages in a row: 208, 210, 218 and 219 each start one, with the player as the first
    // value after the id.
    put({208, kFuzzPlayer, 300, 400, 210, kFuzzPlayer, 218, kFuzzPlayer, 219, kFuzzPlayer, 1, 1});
    put({251, 1, 1, 259, 1, 1, 0, 300, 400, 12, 103, 1, 1, 0});
    SendImmediatePackage();
    // The capture is a local, so the transport must be taken out before it goes; a later send
    // would otherwise reach a dead object.
    net_setTransport(nullptr);
    return capture.bytes;
}

// Walks the package twice. The first pass proves that the message sizes lead exactly to the end
// marker; the second relies on that and passes each client request to its host function without
// checking bounds again.
int CheckPackage(const uint8_t* p, int32_t n, NetConnection)
{
    // 8 bytes is the smallest package: a header of 6 and the end marker of 2.
    KM_FUZZ_CHECK(n >= 8 && n <= kPackageBufferSize);
    KM_FUZZ_CHECK(km::bytes::getI16(p) == NETMSG_PACKAGEBEGIN);
    int32_t at = 6;
    while (km::bytes::getI16(p + at) != NETMSG_PACKAGEEND) {
        const int32_t size = net_getMsgSize(p + at);
        // A negative size could move the walk backwards, and it might never end.
        KM_FUZZ_CHECK(size >= 0);
        // The size leaves out the 2 bytes of the id. In the 12-byte package the fuzz entry adds,
        // the message at 6 has 2 bytes of payload, so the walk goes to 10, finds the end marker,
        // and 10 + 2 is the whole length.
        at += 2 + size;
        // Must come before the loop condition reads the next id, which takes 2 bytes at this
        // place.
        KM_FUZZ_CHECK(at + 2 <= n);
    }
    // The end marker has to be the last thing in the package; bytes after it would mean that the
    // package was cut in the wrong place.
    KM_FUZZ_CHECK(at + 2 == n);
    // The host's side of a client's selection and order requests takes whatever arrived.
    for (at = 6; km::bytes::getI16(p + at) != NETMSG_PACKAGEEND; at += 2 + net_getMsgSize(p + at)) {
        const uint8_t* payload = p + at + 2;
        // The handlers get the payload without its id, and its size, which is all they have to
        // judge how far they may read.
        const int32_t size = net_getMsgSize(p + at);
        switch (km::bytes::getI16(p + at)) {
        case NETMSG_CLIENTPRESELECT:
            km::HostClientPreselect(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SELECTOBJECT:
            km::HostSelectObject(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_RECTSELECT:
            km::HostRectSelect(kFuzzPlayer, payload, size);
            break;
        case NETMSG_GROUPOBJECTS:
            km::HostGroupObjects(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_DESELECT:
            km::HostDeselect(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_NEWDESTINATION:
            km::HostNewDestination(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_NEWFACTORYDESTINATION:
            km::HostNewFactoryDestination(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SETPREFERREDTARGETGROUP:
            km::HostSetPreferredTargetGroup(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SETGROUNDTARGET:
            km::HostSetGroundTarget(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ADDUNIT2BUILDLIST:
            km::HostAddUnitToBuildList(kFuzzPlayer, payload, size);
            break;
        case NETMSG_BUYUPGRADE:
            km::HostBuyUpgrade(kFuzzPlayer, payload, size);
            break;
        case NETMSG_RELEASESQUAD:
            km::HostReleaseSquad(kFuzzPlayer, payload, size);
            break;
        case NETMSG_CLICKSPECIALACTION:
            km::HostClickSpecialAction(kFuzzPlayer, payload, size);
            break;
        case NETMSG_RELEASEALLUNITS:
            km::HostReleaseAllUnits(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SETPREFERREDTARGET:
            km::HostSetPreferredTarget(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_ENTERTRANSPORTER:
            km::HostEnterTransporter(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_ENTERHUB:
            km::HostEnterHub(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_NEWDESTINATION_LINE:
            km::HostNewDestinationLine(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_NEWTARGET:
            km::HostNewTarget(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_NEWTARGET_CIRCLE:
            km::HostNewTargetCircle(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_TRANSPORTERTOUNITS:
            km::HostTransporterToUnits(kFuzzPlayer, payload, size);
            break;
        case NETMSG_ITIF_TRANSPORTERUNLOADING:
            km::HostTransporterUnloading(kFuzzPlayer, payload, size);
            break;
        case 210:
            km::HostWaitForOthers(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SQUADSTOP:
            km::HostSquadStop(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SQUADACTION:
            km::HostSquadAction(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SUBUNITFROMBUILDLIST:
            km::HostSubUnitFromBuildList(kFuzzPlayer, payload, size);
            break;
        case NETMSG_SETGROUNDLINE:
            km::HostSetGroundLine(kFuzzPlayer, payload, size);
            break;
        case NETMSG_UNLOCKOBJECT:
            km::HostUnlockObject(kFuzzPlayer, payload, size);
            break;
        // Other messages, such as those the host sends in the seeds, are only measured by the
        // first pass and not run.
        default:
            break;
        }
    }
    return 1;
}

// A few objects of the player's party for the requests to name.
void MakeRequestObjects()
{
    // Called for every input but does its work once. The objects live on, so a request in one
    // input can meet what earlier inputs did to them.
    static bool made = false;
    if (made)
        return;
    made = true;
    // The store has to be set up before the first object is created in it.
    km::InitObjectStore();
    gPlayers[kFuzzPlayer].sParty = 1;
    // Four objects, 100 apart from 0 to 300, with the first argument going 1, 2, 1, 2.
    for (int i = 0; i < 4; ++i)
        km::CreateObject(static_cast<int16_t>(i % 2 + 1), 0, 100.0f * static_cast<float>(i), 100.0f, nullptr, nullptr,
                         0, 0, 0, km::gObjectList, km::gObjectPool);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    // All packages form one seed, so the split in the fuzz entry can fall inside a package and
    // leave a tail to complete.
    const std::vector<uint8_t> bytes = WrittenPackages();
    seeds.emplace_back(bytes.begin(), bytes.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The objects must exist before any package runs, since the requests name them.
    MakeRequestObjects();
    net_clearReceived();
    net_setPackageProcessor(CheckPackage);
    // A package waiting from another connection must survive whatever this one sends.
    const std::vector<uint8_t> other = {30, 0, 9, 0, 0, 0, 58, 0, 1, 0, 31, 0};
    // This is a whole package, so it has to be accepted. It goes in on connection 2 before the
    // input arrives on connection 1.
    KM_FUZZ_CHECK(net_addReceived(static_cast<int32_t>(other.size()), other.data(), 2));
    // Taken with the other package already in, so a refusal must bring the count back to this and
    // not to zero.
    const int32_t before = net_receivedBytes();
    // Fed in two pieces, so that tails are kept and completed.
    const size_t half = size / 2;
    // An odd size puts the extra byte in the second piece: 5 splits into 2 and 3. An input of one
    // byte makes this first piece empty.
    bool ok = net_addReceived(static_cast<int32_t>(half), data, 1);
    // Once the first piece is refused the second is not sent, so the count can be compared with
    // the one from before.
    if (!ok)
        KM_FUZZ_CHECK(net_receivedBytes() == before);
    else
        ok = net_addReceived(static_cast<int32_t>(size - half), data + half, 1);
    // 12 is the length of the other connection's package, which must still be there whether the
    // input was kept or refused.
    KM_FUZZ_CHECK(net_receivedBytes() >= 12);
    // Runs the waiting packages through CheckPackage, which does the checks on their contents.
    net_processIncoming(false);
    // The count must be zero even when the input stopped in the middle of a package.
    KM_FUZZ_CHECK(net_receivedBytes() == 0);
    // The processor and the buffer are reset so that the next input starts without leftover bytes;
    // the objects stay.
    net_setPackageProcessor(nullptr);
    net_clearReceived();
    return 0;
}
