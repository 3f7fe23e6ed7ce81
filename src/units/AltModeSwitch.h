// The switch between a unit's normal and alternate operating mode: a random delay, an optional
// stand-still and turn, the toggle with its animation, the wait for the whole command group, and
// the mode's weapon, speeds and sight taken over at the end. Runs where the game logic runs.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// The switch state in lAttrs3 bits 2 to 4.
enum AltModeState : int32_t {
    AMS_IDLE = 0,
    AMS_INIT = 1,
    AMS_WAIT_TO_SWITCH = 2,
    AMS_CHANGE_DIRECTIONS = 3,
    AMS_WAIT_FOR_GROUP = 4,
    AMS_FINISH_GROUP = 5,
    AMS_DONE = 6,
};

// Flags of type column 154.
enum AltModeFlag : int32_t {
    ALTMODE_STAND_STILL = 0x1,
    ALTMODE_SET_BIT25 = 0x2,
    ALTMODE_KEEP_BIT24 = 0x4,
    ALTMODE_STOP_GROUP = 0x10,
    ALTMODE_TURN_DIAGONAL = 0x20,
    ALTMODE_SET_BIT23 = 0x40,
    ALTMODE_MODE_BIT15 = 0x80,
    ALTMODE_NO_WAY_BACK = 0x100,
    ALTMODE_TURN_FIXED = 0x400,
};

constexpr int32_t ATTR3_ALTMODE_STATE = 0x1C;
constexpr int32_t ATTR3_ALTMODE_WANTED = 1 << 11;
constexpr int32_t ATTR3_ALTMODE_STOP_WANTED = 1 << 12;
constexpr int32_t ATTR3_ALTMODE_ACTIVE = 1 << 15;
constexpr int32_t ATTR3_ALTMODE_BITS_22_25 = 0xF << 22;
// How long a group leader waits for its members once its own values are applied.
constexpr int32_t kAltModeGroupWaitMs = 10000;

int32_t GetAltModeState(const _OBJECT* obj);

// Starts a switch; false when refused (alternate mode with flag 0x100).
bool AI_startWaiting(_OBJECT* obj, bool stopRoute);
// One step of the switch; false when none runs.
bool AI_process(_OBJECT* obj, int32_t ms);
// Takes over the values of the mode just entered.
void AI_applyModeAttributes(_OBJECT* obj);
// Ends a switch: the state goes; back in normal mode the restriction bits go too.
void AI_endSwitch(_OBJECT* obj);

// The group walks.
bool IsSwitchingAltMode(const _OBJECT* obj);
bool IsBeforeAltModeFinish(const _OBJECT* obj);
// A member of a type that takes part in switches is asked to switch (bit 12 with stop, else 11).
int32_t RequestAltModeSwitch(_OBJECT* obj, bool stop);
// When no member of the object's group (or the object alone) is switching, asks each to; false
// when one already was.
bool RequestGroupAltModeSwitch(_OBJECT* obj, bool stop);
// A switch may be queued on the object's command list while no member of its group (or the
// object alone) is switching or has a switch request pending.
bool MaySwitchAltMode(_OBJECT* obj);

// The frame step of an object that does not aim: on a client it plays the switch animation that
// the host started (the switch step that moves it runs on the host only).
void AdvanceObjectFrame(_OBJECT* obj);

// Binds the default tick's switch steps and the object model's group switch.
void InstallAltModeSwitch();

} // namespace km
