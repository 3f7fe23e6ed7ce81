// The game's console log as one text, for tests that check what it says: install
// CaptureConsoleLog as the console writer and clear ConsoleLog() when the test starts.
#pragma once
#include <string>

namespace testsupport {

inline std::string& ConsoleLog()
{
    static std::string text;
    return text;
}

inline void CaptureConsoleLog(const char* text)
{
    ConsoleLog() += text;
}

} // namespace testsupport
