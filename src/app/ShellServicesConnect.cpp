// The shell's network and sound sides filled from the program's session and sound manager.
#include "app/FrameHooks.h"
#include "app/ShellServices.h"
#include "media/GameSoundManager.h"
#include "net/Multiplayer.h"
#include "net/PlayerTable.h"
#include "net/Session.h"

void ConnectShellServicesToSubsystems()
{
    ShellNetServices& net = GetShellNet();
    net.isHost = [] { return gIsHost; };
    net.isClient = [] { return gIsClient; };
    net.writeShort = [](int16_t v) { net_writeShort(v); };
    net.writeLong = [](int32_t v) { net_writeLong(v); };
    net.writeFloat = [](float v) { net_writeFloat(v); };
    net.writeImmShort = [](int16_t v) { net_writeImmShort(v); };
    net.writeImmLong = [](int32_t v) { net_writeImmLong(v); };
    net.sendImmediatePackage = [] { SendImmediatePackage(); };
    net.poll = [] { return css_poll() ? 1 : 0; };
    net.processIncoming = [](bool one) { return net_processIncoming(one); };
    net.localParty = [] {
        return sThisPlayer >= 0 && sThisPlayer < kMaxPlayers ? gPlayers[sThisPlayer].sParty : int16_t(0);
    };

    FrameHooks::Net& frameNet = GetFrameHooks().net;
    frameNet.leaveSession = [] { css_leaveSession(); };
    frameNet.sendQueuedPackageToAll = [] { SendPackage(-1); };
    frameNet.localPlayer = [] { return sThisPlayer; };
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
        manager.m_lListenerX = x;
        manager.m_lListenerY = y;
        manager.updateSfxVolumes();
    };
    sound.setDuckFactors = [](float effects, float music) {
        GetGameSoundManager().setSfxVolumeFactor(effects);
        GetGameSoundManager().setMusicVolumeFactor(music);
    };
    sound.musicFadeTo = [](float target, int32_t ms) { GetGameSoundManager().music_fadeTo(target, ms); };
}
