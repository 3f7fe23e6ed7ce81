// Window message ids, parameters and virtual-key codes as Windows numbers them: replays and
// "user.keys" store these numbers, so they must never change.
#pragma once
#include <cstdint>

namespace platform {

constexpr uint32_t kMessageCreate = 0x0001;
constexpr uint32_t kMessageDestroy = 0x0002;
constexpr uint32_t kMessageSize = 0x0005;
constexpr uint32_t kMessageActivate = 0x0006;
constexpr uint32_t kMessageSetFocus = 0x0007;  // wParam 0
constexpr uint32_t kMessageKillFocus = 0x0008; // wParam 0
constexpr uint32_t kMessagePaint = 0x000F;
constexpr uint32_t kMessageClose = 0x0010;
constexpr uint32_t kMessageActivateApp = 0x001C;
constexpr uint32_t kMessageSetCursor = 0x0020;
constexpr uint32_t kMessageGetDialogCode = 0x0087;
constexpr uint32_t kMessageKeyDown = 0x0100;
constexpr uint32_t kMessageKeyUp = 0x0101;
constexpr uint32_t kMessageChar = 0x0102;
constexpr uint32_t kMessageSysKeyDown = 0x0104;
constexpr uint32_t kMessageSysKeyUp = 0x0105;
constexpr uint32_t kMessageCommand = 0x0111;
constexpr uint32_t kMessageTimer = 0x0113;
constexpr uint32_t kMessageHScroll = 0x0114; // wParam low word a kScroll code, high word the position
constexpr uint32_t kMessageVScroll = 0x0115;
constexpr uint32_t kMessageMouseMove = 0x0200;
constexpr uint32_t kMessageLButtonDown = 0x0201;
constexpr uint32_t kMessageLButtonUp = 0x0202;
constexpr uint32_t kMessageLButtonDblClk = 0x0203;
constexpr uint32_t kMessageRButtonDown = 0x0204;
constexpr uint32_t kMessageRButtonUp = 0x0205;
constexpr uint32_t kMessageRButtonDblClk = 0x0206;
constexpr uint32_t kMessageMButtonDown = 0x0207;
constexpr uint32_t kMessageMButtonUp = 0x0208;
constexpr uint32_t kMessageMButtonDblClk = 0x0209;
constexpr uint32_t kMessageMouseWheel = 0x020A;
constexpr uint32_t kMessageEnterSizeMove = 0x0231;
constexpr uint32_t kMessageExitSizeMove = 0x0232;
constexpr uint32_t kMessageDropFiles = 0x0233; // wParam a platform::DropHandle
constexpr uint32_t kMessageUser = 0x0400;      // the first id free for private messages

// kMessageGetDialogCode answers: the control wants every key, Tab and Return included.
constexpr intptr_t kDialogCodeWantAllKeys = 4;

// Scroll message codes.
constexpr uint32_t kScrollLineUp = 0;
constexpr uint32_t kScrollLineDown = 1;
constexpr uint32_t kScrollPageUp = 2;
constexpr uint32_t kScrollPageDown = 3;
constexpr uint32_t kScrollThumbPosition = 4;

// Ranges the main loop removes in turn: keys, then mouse, then the rest.
constexpr uint32_t kFirstKeyMessage = 0x0100;
constexpr uint32_t kLastKeyMessage = 0x0108;
constexpr uint32_t kFirstMouseMessage = 0x0200;
constexpr uint32_t kLastMouseMessage = 0x0209;

// Mouse message wParam flags.
constexpr uint32_t kMouseFlagLeft = 0x0001;
constexpr uint32_t kMouseFlagRight = 0x0002;
constexpr uint32_t kMouseFlagShift = 0x0004;
constexpr uint32_t kMouseFlagControl = 0x0008;
constexpr uint32_t kMouseFlagMiddle = 0x0010;
// One wheel notch.
constexpr int kWheelDelta = 120;

// kMessageSize wParam.
constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;
constexpr uint32_t kSizeMaximized = 2;

// kMessageActivate wParam.
constexpr uint32_t kActivateInactive = 0;
constexpr uint32_t kActivateActive = 1;

// Key message lParam bits besides the repeat count (bits 0-15) and scan code (bits 16-23).
constexpr uint32_t kKeyExtended = 1u << 24;
constexpr uint32_t kKeyAltDown = 1u << 29;
constexpr uint32_t kKeyWasDown = 1u << 30;
constexpr uint32_t kKeyReleased = 1u << 31;

// Virtual-key codes.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F10 = 0x79;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;      // ;:
constexpr int VK_OEM_PLUS = 0xBB;   // =+
constexpr int VK_OEM_COMMA = 0xBC;  // ,<
constexpr int VK_OEM_MINUS = 0xBD;  // -_
constexpr int VK_OEM_PERIOD = 0xBE; // .>
constexpr int VK_OEM_2 = 0xBF;      // /?
constexpr int VK_OEM_3 = 0xC0;      // `~
constexpr int VK_OEM_4 = 0xDB;      // [{
constexpr int VK_OEM_5 = 0xDC;      // \|
constexpr int VK_OEM_6 = 0xDD;      // ]}
constexpr int VK_OEM_7 = 0xDE;      // '"
constexpr int VK_OEM_102 = 0xE2;    // the extra key beside left Shift

// Packs two signed 16-bit values as a message parameter (low word first).
constexpr intptr_t MakeLParam(int low, int high)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr int16_t LowWordSigned(intptr_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
}
constexpr int16_t HighWordSigned(intptr_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF));
}

} // namespace platform
