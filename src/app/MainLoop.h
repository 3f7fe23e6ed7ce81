// The main loop, the menu frame and the game frame, and the small routines only the frames use.
//
// The chat's typing mode (gChatMode) belongs to the network's chat.
//
// Shared seam: the window code keeps bAppActive, bConsoleOpen and bDebuggerOpen (MainWindow.h) and fills the
// window group of FrameHooks (GameExit, SwitchDisplayMode, ...); game control commands set the
// skip flag; level start sets the level-start wait flag. The start-up enters RunMainLoop through
// InstallMainLoop (its main-loop step).
#pragma once
#include "app/MainWindow.h"
#include "control/CirclePush.h"
#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/RandomTable.h"
#include "services/FrameHooks.h"

#include <cstdint>

// Shell state flags.
extern uint8_t g_bSkipRestOfFrame; // a command changed the world under the frame
extern uint8_t g_bQuitting;        // command 20 ran: the menu frame fades out and exits
extern uint8_t g_bUserInteraction; // cui_enable; initially 1
extern bool g_bFirstMenuFrame; // set until the first menu frame has run
extern bool g_bMapDisplay; // key action 608
// A timed notice of the window code, cleared by the frame 2000 ms after it was set.
extern bool g_bTimedNotice;
extern double g_dTimedNoticeMs;
// Debug console variables the frames read.
extern int16_t g_sDbgRecordRects;
extern int16_t g_sDbgHideHoverInfo;
extern uint8_t g_bDbgMapEffects;
// The debug flag bits the loop and the game frame read (the word is g_lDebugFlags).
constexpr uint32_t DEBUG_RENDER_ONLY = 0x40;
constexpr uint32_t DEBUG_SLOW_LOOP = 0x200;
constexpr uint32_t DEBUG_VERTEX_POOL_NAMES = 0x800;
// Bits of the modifier word that the game frame adds from the modifier actions 662 and 661.
constexpr uint32_t MODKEY_ACTION_662 = 0x10;
constexpr uint32_t MODKEY_ACTION_661 = 0x20;

// The loading screen's pulse (0 to 128).
extern float g_fLoadingPulse;
// The frame's random table (advanced by the game frame).
extern km::RandomTable g_FrameRandomTable;

// One panel of the two-panel info fade: fades the shown triple out and the new target in.
class CTripleFade
{
public:
    static constexpr int32_t kFadeMs = 600;
    enum : int16_t { IDLE = 0, SHOWN = 1, FADING_OUT = 2, FADING_IN = 3 };
    void setTarget(int16_t a, int16_t b, int16_t c);
    void update(int32_t ms);
    // 0 to 1: how far the shown triple is faded in.
    float alpha() const;

    km::_cyclicCounter counter;
    int16_t sState = IDLE;
    InfoTriple shown;
    InfoTriple target;
    int16_t sX = 0;
};
extern CTripleFade g_InfoPanels[2];

// Never returns in the program; returns only when the quit fade finished and the program has no
// exit sequence to end it.
void RunMainLoop();
// One pass of the loop: messages, frame, frame rate, debug sleep.
void RunMainLoopPass();
// Without a display a frame that began at startMs (km::GetTimeMs) sleeps what a 60 Hz screen
// would leave of it; with one the presentation paces the frames, and under a fixed frame step
// (SetFixedFrameStep) the game clock does.
void PaceHeadlessFrame(double startMs);
void FrameTick();
void MenuFrame(bool pollNetwork);
void GameFrame();
bool MenuUpdateStep();
// Asks MenuUpdateStep to compile "menu_update ();" again.
void RequestMenuUpdate();
void RunMenuScriptLine(const char* text);
// Makes RunMainLoop the start-up's main-loop step and connects the shell services to the real
// sound manager and session.
void InstallMainLoop();

// Stores the first selectable HUD object at the map position in the slot, calling the leave and
// enter routines when it changes.
void SetHoverObject(int32_t x, int32_t y, km::_OBJECT** slot);
extern km::_OBJECT* g_pHoverObject;

// The voice routines.
bool PlayWeightedSound(int32_t kind, int32_t index);
bool IsCurrentSoundPlaying();
// The class-41 queue's step of the game frame (one message a second, ducking).
void VoiceQueueStep(int32_t frameMs);

// Overlap depth of two circles (x, y, radius): circle push keeps it.
using km::GetCircleOverlap;

// The shell's own objects (the map object and two others), -1 when absent.
extern int16_t g_sShellObjects[3];
void FreeShellObjects();
void ResetObjectTables();
void ClearObjectTables();

// Back to the start values (tests).
void ResetMainLoopForTests();
