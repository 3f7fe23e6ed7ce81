// The shell's network and sound sides filled from the program's session and sound manager.
#include "app/ServiceConnections.h"

#include "app/MainLoop.h"
#include "media/GameSoundManager.h"
#include "net/Multiplayer.h"
#include "net/NetShellServices.h"
#include "net/PlayerTable.h"
#include "net/Replay.h"
#include "net/Session.h"
#include "services/FrameHooks.h"
#include "services/ShellServices.h"

// Fills two sets of callbacks, the network part of the frame hooks and the shell's sound services,
// with lambdas that forward to the session, the packages, the player table and the sound manager.
// Nothing is sent or played while connecting. The lambdas capture nothing and read sThisPlayer or
// fetch the sound manager when they are called, so a later change of the local player needs no
// second connecting.
void ConnectShellServicesToSubsystems()
{
    net_installShellServices();

    FrameHooks::Net& frameNet = GetFrameHooks().net;
    frameNet.isRecordingReplay = [] { return css_isRecording(); };
    // The hook takes the data first and replay_recordPackage the length first, so the arguments
    // change places here.
    frameNet.recordReplayInput = [](const uint8_t* data, int32_t length) { replay_recordPackage(length, data); };
    frameNet.replaySession = [](const char* file) {
        css_replaySession(file);
        // Both packages are reset only once css_replaySession has returned.
        net_resetPackage();
        net_resetImmPackage();
    };
    frameNet.leaveSession = [] { css_leaveSession(); };
    frameNet.sendQueuedPackageToAll = [] { SendPackage(-1); };
    frameNet.localPlayer = [] { return sThisPlayer; };
    // The byte a create, join or record sets when it sets up the local player.
    frameNet.clearLocalSessionFlag = [] {
        // Without a valid player number there is no record to index, and the call does nothing.
        if (sThisPlayer >= 0 && sThisPlayer < kMaxPlayers)
            gPlayers[sThisPlayer].bInGame = 0;
    };
    frameNet.resetPackages = [] {
        net_resetPackage();
        net_resetImmPackage();
    };

    ShellSoundServices& sound = GetShellSound();
    sound.play = [](int32_t slot) { return GetGameSoundManager().play(slot); };
    sound.serviceStreams = [](int32_t ms) { GetGameSoundManager().serviceStreams(ms); };
    sound.isPlaying = [](int32_t slot) { return GetGameSoundManager().isPlaying(slot); };
    sound.update = [](int32_t elapsedMs, int32_t nowMs) { GetGameSoundManager().update(elapsedMs, nowMs); };
    sound.setListener = [](int32_t x, int32_t y) {
        CGameSoundManager& manager = GetGameSoundManager();
        // Both coordinates are stored before the volumes are updated, so no update sees a new x
        // with an old y.
        manager.m_lListenerX = x;
        manager.m_lListenerY = y;
        manager.updateSfxVolumes();
    };
    sound.setDuckFactors = [](float effects, float music) {
        GetGameSoundManager().setSfxVolumeFactor(effects);
        GetGameSoundManager().setMusicVolumeFactor(music);
    };
    sound.musicFadeTo = [](float target, int32_t ms) { GetGameSoundManager().music_fadeTo(target, ms); };
    // The announcer speaks a warning from the voice sets of the party's race.
    sound.playVoiceWarning = [](int16_t race, int32_t kind) { PlayWeightedSound(race, kind); };
}
