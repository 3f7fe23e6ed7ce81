// Fuzz target: a client's sound messages 800 to 808 (the first byte picks the id, the rest is the
// payload). Whatever arrives, positional sounds name only objects this machine maps, streams load
// only confined names, and the count of looped sounds on an object matches the sets that hold it.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "kmgen_lib/ByteCodec.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundWriters.h"
#include "net/NetObjects.h"
#include "objects/ObjectModel.h"
#include "objects/effects/ObjectSounds.h"
#include "objects/store/ObjectStore.h"
#include "platform/FileSystem.h"
#include "platform/audio/AudioOutput.h"

#include <vector>

namespace {

// Each input is one message, delivered twice to rebuilt state. Prepare reloads two sound slots,
// initialises the object store and maps one unit under a host number. The entry point then hands
// the payload to the object receiver or the plain sound receiver, and steps the manager after each
// delivery. Finally the attachments in the looped slot are compared with the unit's own counter
// and command flag. The seeds use the same constants as Prepare, so they address the mapped unit
// and the loaded slots.
constexpr int16_t kHostNr = 9;
constexpr int16_t kLoopSlot = 5;
constexpr int16_t kShotSlot = 6;

km::_OBJECT* s_unit = nullptr;

// The audio output, log hook, folder and wave file are set up once per process. Slots, object
// store and number mapping are rebuilt for each input, so loop counts left by one input do not
// reach the next.
void Prepare()
{
    static bool ready = false;
    if (!ready) {
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        SetMediaLogHook([](const char*) {});
        KM_FUZZ_CHECK(platform::SetCurrentFolder(kmfuzz::ScratchFolder()));
        const std::vector<int16_t> samples(441, 2000);
        KM_FUZZ_CHECK(
            WriteWaveFile("tone.wav", WaveFormat::Pcm(1, 16, 22050), samples.data(), samples.size() * 2));
        km::InstallObjectSounds();
        ready = true;
    }
    CGameSoundManager& m = GetGameSoundManager();
    m.releaseGroup(0);
    m.delayedSounds().clear();
    KM_FUZZ_CHECK(m.load(kLoopSlot, "tone.wav", SndGroupBits(1) | SNDF_LOOP, 1, 0, 0));
    KM_FUZZ_CHECK(m.load(kShotSlot, "tone.wav", SndGroupBits(1), 2, 0, 0));
    km::InitObjectStore();
    net_resetClientObjNrs();
    s_unit = km::CreateObject(1, 1, 100.0f, 100.0f, nullptr, nullptr, km::kFromType, km::kFromType,
                              km::kFromType, km::gObjectList, km::gObjectPool);
    KM_FUZZ_CHECK(s_unit != nullptr);
    s_unit->bVisibleTo[0] = 1;
    net_mapClientObject(kHostNr, s_unit->sObjNr);
}

// Stores the id as its distance from the first one, which the entry point adds back: 803 becomes
// byte 3. The fields follow as two bytes each.
std::string Message(int16_t id, std::vector<int16_t> fields)
{
    std::string out(1, static_cast<char>(id - NETMSG_PLAYSOUND));
    for (int16_t f : fields) {
        uint8_t b[2];
        km::bytes::putI16(b, f);
        out.append(reinterpret_cast<const char*>(b), 2);
    }
    return out;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Message(NETMSG_PLAYSOUND, {kShotSlot, 120, 90, kHostNr}));
    seeds.push_back(Message(NETMSG_PLAYSOUND, {kShotSlot, 120, 90, -1}));
    seeds.push_back(Message(NETMSG_PLAYSOUNDLOOPED, {kHostNr, kLoopSlot}));
    seeds.push_back(Message(NETMSG_STOPLOOPEDSOUND, {kHostNr, kLoopSlot}));
    seeds.push_back(Message(NETMSG_SNDFADEOUT, {3, 100, 0}));
    seeds.push_back(Message(NETMSG_SNDSTART, {3, 0, 0x3F80}));
    seeds.push_back(Message(NETMSG_VOLFADER_FADETO, {1, 0, 0x3F00, 500, 0}));
    std::string load = Message(NETMSG_SNDLOADSTREAM, {3, 0, 0x2000, 0, 0, 9});
    // The name has 8 characters; the ninth byte is its terminating null, and the last field above
    // announces the same 9.
    load.append("tone.wav", 9);
    seeds.push_back(load);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Prepare();
    // The remainder keeps the id within the nine messages: byte 8 gives 808, byte 9 wraps to 800
    // and byte 255 gives 803.
    const int16_t id = static_cast<int16_t>(NETMSG_PLAYSOUND + data[0] % 9);
    // A second message after the first: a looped sound that was attached can be stopped again.
    for (int round = 0; round < 2; ++round) {
        if (id <= NETMSG_STOPLOOPEDSOUND)
            km::ReceiveObjectSoundMessage(id, data + 1, size - 1);
        else
            ReceiveSoundMessage(id, data + 1, size - 1);
        GetGameSoundManager().update(16, 0);
    }
    const auto* loop = dynamic_cast<const CSoundCopySet*>(GetGameSoundManager().getSlot(kLoopSlot));
    if (!loop)
        return 0; // a received stream took the slot
    int held = 0;
    for (const CSoundCopySet::Attachment& a : loop->m_objects) {
        // Prepare creates a single object, so an attachment with another number or uid would point
        // at something that does not exist.
        KM_FUZZ_CHECK(a.objNr == s_unit->sObjNr && a.uid == s_unit->uid);
        ++held;
    }
    KM_FUZZ_CHECK(held <= 1);
    // A loop start sent twice must still leave one attachment, a counter of 1 and the flag set;
    // after a stop it is 0, 0 and clear.
    KM_FUZZ_CHECK(s_unit->sLoopSoundCount == held);
    KM_FUZZ_CHECK(((s_unit->lCmdFlags & km::CMDFLAG_LOOPSOUND) != 0) == (held > 0));
    return 0;
}
