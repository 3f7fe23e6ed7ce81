// Recording map hooks for the map tests: log lines, assertion reports and every call to later subsystems.
#pragma once
#include "gfx/GfxUtility.h"
#include "map/MapHooks.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace maptest {

// Takes the place of the later subsystems and lets a test ask afterwards what the map code wanted
// from them. Log text goes to lines; assertion reports and requests for work go to calls as a
// name, numbers and sometimes a pointer, in the order they arrive. The two yes-or-no queries are
// not recorded but answered from dedicated and selectable, which a test sets beforehand. MapTest
// installs one such object for the length of a test.
class RecordingHooks : public km::MapHooks
{
public:
    struct Call
    {
        std::string what;
        std::vector<int64_t> args;
        // Kept for comparing identity only; the object behind it may be gone by the time a test
        // looks.
        const void* pointer = nullptr;
    };

    void logLine(const char* text) override { lines.emplace_back(text); }
    void reportAssertion(const char* source, const char* function, int32_t line) override
    {
        // Source and function become part of the name, so count finds an assertion only by its
        // full text; the line number is the single argument.
        calls.push_back({std::string("assert ") + source + " " + function, {line}});
    }
    void uncacheMinTile(km::_MINTILE* tile) override { calls.push_back({"uncache", {}, tile}); }
    void updateMiniMapRegion(int32_t column, int32_t row, int32_t columns, int32_t rows) override
    {
        calls.push_back({"minimap", {column, row, columns, rows}});
    }
    bool isDedicatedServer() override { return dedicated; }
    int32_t createComplexObjects(km::CTileGroup* group, int32_t x, int32_t y, int16_t party) override
    {
        calls.push_back({"objects", {x, y, party}, group});
        return 2;
    }
    void createGroupFadeOut(km::CTileGroup* group, int32_t x, int32_t y, int32_t durationMs, int32_t slot,
                            int32_t boxWidth, int32_t boxHeight) override
    {
        calls.push_back({"fadeout", {x, y, durationMs, slot, boxWidth, boxHeight}, group});
    }
    bool runObjectProcess(km::_OBJECT* object) override
    {
        calls.push_back({"process", {}, object});
        return true;
    }
    bool isObjectSelectable(int32_t objectNumber) override
    {
        // The range test comes first because operator[] on the vector does not check its index;
        // numbers outside 0..8191 are simply not selectable.
        return objectNumber >= 0 && objectNumber < 8192 && selectable[static_cast<size_t>(objectNumber)];
    }

    bool logged(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Compares whole names, whereas logged accepts any part of a line.
    int count(const std::string& what) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.what == what;
        return n;
    }

    std::vector<std::string> lines;
    std::vector<Call> calls;
    bool dedicated = false;
    std::vector<bool> selectable = std::vector<bool>(8192, false);
};

// Installs recording hooks and a quiet message box for one test; the display format is 1555.
class MapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        km::SetMapHooks(&hooks);
        SetGfxPixelFormat(2);
        // Every box is answered Yes at once, so no test waits for a click.
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
    }
    void TearDown() override
    {
        // The hooks die with the fixture, so the global pointer must not outlast them.
        km::SetMapHooks(nullptr);
        platform::SetMessageBoxCallback({});
    }

    RecordingHooks hooks;
};

} // namespace maptest
