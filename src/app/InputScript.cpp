// The scripted player of KM_INPUT_SCRIPT: its pointer events, due by game tick, to the window.
#include "app/InputScript.h"
#include "app/LevelStart.h"
#include "net/NetExecute.h"
#include "platform/EventSource.h"
#include "services/GameClock.h"
#include "kmgen_lib/ShellServices.h"
#include "services/ShellState.h"
#include "services/ShellServices.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Reads pointer events from a text file and injects them into the window's event path as the game
// reaches their ticks. FeedInputScript turns to the file only when the queue is empty; ReadMore
// gathers bytes into whole lines, TakeLine filters and counts them, and ParseLine fills an
// InputLine for the end of the queue. Events leave in file order and are not sorted, so a line
// with a late tick holds back those after it.
struct InputLine
{
    int32_t tick = 0;
    platform::PointerEvent event = platform::PointerEvent::Move;
    int32_t x = 0, y = 0;
    bool map = false;
};

// Set on the first attempt even when the variable is unset or the file cannot be read, so neither
// is tried again until ResetInputScript.
bool s_opened = false;
std::ifstream s_file;
int s_number = 0;
// Bytes after the last newline, kept until the rest of their line arrives.
std::string s_partial;
std::deque<InputLine> s_lines;

bool ParseLine(const std::string& text, InputLine& line)
{
    static const std::map<std::string, platform::PointerEvent> kEvents = {
        {"move", platform::PointerEvent::Move},          {"ldown", platform::PointerEvent::LeftDown},
        {"lup", platform::PointerEvent::LeftUp},         {"rdown", platform::PointerEvent::RightDown},
        {"rup", platform::PointerEvent::RightUp}};
    std::istringstream in(text);
    std::string event, where, rest;
    if (!(in >> line.tick >> event >> line.x >> line.y))
        return false;
    const auto it = kEvents.find(event);
    if (it == kEvents.end())
        return false;
    line.event = it->second;
    if (in >> where) {
        if (where != "map")
            return false;
        line.map = true;
    }
    // A further word after "map" makes the line invalid.
    return !(in >> rest);
}

void TakeLine(std::string text)
{
    // Counts empty and comment lines too, so that a reported number matches the file.
    ++s_number;
    // The file is opened as binary, so a CR LF line end leaves its CR here.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty() || text[0] == '#')
        return;
    InputLine line;
    if (ParseLine(text, line))
        s_lines.push_back(line);
    else
        std::fprintf(stderr, "[E] KM_INPUT_SCRIPT: line %d is no \"<tick> <event> <x> <y> [map]\": %s\n", s_number,
                     text.c_str());
}

// Takes the whole lines the file holds beyond those read: a test may add lines while the game runs.
void ReadMore()
{
    if (!s_opened) {
        s_opened = true;
        const char* path = std::getenv("KM_INPUT_SCRIPT");
        if (!path || !*path)
            return;
        s_file.open(path, std::ios::binary);
        if (!s_file)
            std::fprintf(stderr, "[E] KM_INPUT_SCRIPT: cannot read '%s'\n", path);
    }
    if (!s_file.is_open())
        return;
    // The last read ended with the stream's end and fail flags set; without clearing them, lines
    // added later would never be read.
    s_file.clear();
    char buffer[4096];
    // The final short block fails the read but still delivers bytes, hence the gcount test.
    while (s_file.read(buffer, sizeof buffer) || s_file.gcount() > 0) {
        s_partial.append(buffer, static_cast<size_t>(s_file.gcount()));
        if (!s_file)
            break;
    }
    // A last line without a newline stays in s_partial and is not parsed yet.
    for (size_t end; (end = s_partial.find('\n')) != std::string::npos;) {
        TakeLine(s_partial.substr(0, end));
        s_partial.erase(0, end + 1);
    }
}

} // namespace

void FeedInputScript()
{
    if (s_lines.empty())
        ReadMore();
    if (s_lines.empty() || !LevelClockRunning() || g_lLevelStartWait)
        return;
    const int32_t tick = GetShellNet().isClient() ? gNetLastExecutedTick : g_lGameTick;
    const InputLine& line = s_lines.front();
    if (line.tick > tick)
        return;
    // Converted when the event is given, not when it is read: map x 500 with the camera at 300
    // becomes frame x 200.
    const int32_t x = line.map ? line.x - km::CameraPositionX : line.x;
    const int32_t y = line.map ? line.y - km::CameraPositionY : line.y;
    platform::InjectPointerEvent(line.event, x, y);
    s_lines.pop_front();
}

// Closing the file matters as much as clearing the queue, since ReadMore reads on from any file
// that is open.
void ResetInputScript()
{
    s_opened = false;
    s_file.close();
    s_number = 0;
    s_partial.clear();
    s_lines.clear();
}
