// The dedicated server's log text, kept within its capacity line by line.
#include "kmgen_lib/DedicatedLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace km {
namespace {

// Keeps the server's log as one C string in a fixed buffer, cut from the front when new text needs
// room. An append drops old lines, copies the text to the end and works out how many lines lie
// above the window. Readers then take the part below those lines, or the bytes newer than a mark.
const char kBanner[] = "Tarvok: started dedicated server...\n"
                       "Players join this session over the network; this log shows what it does.\n"
                       "Ctrl+C (or closing the server's window, where it has one) ends the session.\n"
                       "-------------------------------------------------\n"
                       "\n";

struct DedicatedLog
{
    char* text = nullptr;
    int16_t capacity = kDedicatedLogDefaultCapacity;
    int16_t hidden = 0;
    int16_t visible = 0;
    // Neither create nor free resets this, so a mark taken from an earlier buffer still compares
    // with the new one.
    uint64_t written = 0;
};

DedicatedLog g_log;

size_t Length()
{
    return std::strlen(g_log.text);
}

} // namespace

void DedicatedLogCreate(int16_t capacity)
{
    DedicatedLogFree();
    // At least one byte, which the terminator needs; with a capacity of 1 the banner is cut to
    // nothing.
    g_log.capacity = capacity > 0 ? capacity : 1;
    g_log.text = new char[static_cast<size_t>(g_log.capacity)]();
    const size_t room = static_cast<size_t>(g_log.capacity) - 1;
    const size_t n = std::min(room, sizeof kBanner - 1);
    std::memcpy(g_log.text, kBanner, n);
    g_log.text[n] = '\0';
    g_log.hidden = 0;
    g_log.written += n;
}

void DedicatedLogAppend(const char* text)
{
    if (!g_log.text || !text)
        return;
    const size_t room = static_cast<size_t>(g_log.capacity) - 1;
    size_t n = std::strlen(text);
    if (n > room) {
        // On its own the text would never fit: keep its newest part.
        text += n - room;
        n = room;
    }
    // This ends because n is at most capacity - 1 and a drop without a newline empties the buffer.
    // With capacity 10, "ab\ncdef" held and 4 bytes to add, 7 + 4 is too much; after one drop 4 +
    // 4 fits.
    while (Length() + n >= static_cast<size_t>(g_log.capacity))
        DedicatedLogDropLine();
    std::memcpy(g_log.text + Length(), text, n + 1);
    g_log.written += n;

    const int32_t lines = DedicatedLogCountLines();
    if (g_log.visible < lines)
        g_log.hidden = static_cast<int16_t>(std::min<int32_t>(lines - g_log.visible, INT16_MAX));
}

void DedicatedLogDropLine()
{
    if (!g_log.text)
        return;
    char* newline = std::strchr(g_log.text, '\n');
    if (!newline) {
        g_log.text[0] = '\0';
        g_log.hidden = 0;
        return;
    }
    std::memmove(g_log.text, newline + 1, std::strlen(newline + 1) + 1);
    if (g_log.hidden > 0)
        --g_log.hidden;
}

const char* DedicatedLogGetText()
{
    if (!g_log.text)
        return nullptr;
    if (g_log.hidden <= 0)
        return g_log.text;
    if (g_log.text[0] == '\0')
        return nullptr;
    // Starts one character in, as DedicatedLogCountLines does, so both skip a newline in first
    // place. "a\nb\nc" with 2 visible lines has 3 - 2 = 1 hidden, and the result is "b\nc".
    const char* p = g_log.text + 1;
    for (int16_t i = 0; i < g_log.hidden; ++i) {
        p = std::strchr(p, '\n');
        if (!p)
            return nullptr;
        ++p;
    }
    return p;
}

// Only stores the number; the hidden count follows at the next append.
void DedicatedLogSetVisibleLines(int16_t n)
{
    g_log.visible = n;
}

int32_t DedicatedLogCountLines()
{
    if (!g_log.text)
        return 0;
    if (g_log.text[0] == '\0')
        return 1;
    return 1 + static_cast<int32_t>(std::count(g_log.text + 1, g_log.text + Length(), '\n'));
}

int16_t DedicatedLogHiddenLines()
{
    return g_log.hidden;
}

uint64_t DedicatedLogWrittenTotal()
{
    return g_log.written;
}

const char* DedicatedLogTextSince(uint64_t mark)
{
    if (!g_log.text)
        return "";
    // Dropping lines only ever takes from the front: the buffer is the newest part of the text.
    const size_t length = Length();
    // With 120 written, a mark of 100 and 50 bytes held, the result starts at offset 30 and has
    // the last 20 bytes.
    const uint64_t newer = g_log.written > mark ? g_log.written - mark : 0;
    return newer >= length ? g_log.text : g_log.text + (length - newer);
}

void DedicatedLogFree()
{
    delete[] g_log.text;
    g_log.text = nullptr;
    g_log.hidden = 0;
}

} // namespace km
