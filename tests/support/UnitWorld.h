// A headless world for the object types' tests: the object world with its data base and recording
// network, a network role, a fixed frame time and game tick, an event routine that records every
// event it is asked about, a fake fog (visibility by party) and a recording draw seam that counts
// what the draw routines hand on.
#pragma once
#include "objects/store/ObjectRoutines.h"
#include "services/GameClock.h"
#include "units/ClassDefaults.h"
#include "units/ObjectSteps.h"

#include "support/ObjectWorld.h"

#include <string>
#include <utility>
#include <vector>

namespace unittest {

// The handler number the test data base puts into column 326 of a type to get the recorder.
constexpr int32_t kRecorderHandler = 1;

struct FiredEvent
{
    int16_t objNr = 0;
    int32_t event = 0;
    bool operator==(const FiredEvent&) const = default;
};

inline std::vector<FiredEvent>& Fired()
{
    static std::vector<FiredEvent> fired;
    return fired;
}
// Events the recorder answers false for (the routine takes care of them itself).
inline std::vector<int32_t>& Refused()
{
    static std::vector<int32_t> refused;
    return refused;
}
inline bool RecordEvent(km::_OBJECT* obj, int32_t event)
{
    Fired().push_back({obj->sObjNr, event});
    for (int32_t e : Refused())
        if (e == event)
            return false;
    return true;
}

// What the draw routines handed to the drawing seams, in order ("layer 317", "unit 5", ...).
inline std::vector<std::string>& Drawn()
{
    static std::vector<std::string> drawn;
    return drawn;
}

class UnitWorld : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Every type row of the test data base asks the recorder about its events.
        for (int16_t row = objtest::ROW_UNIT; row <= objtest::ROW_POWER; ++row)
            extraCells[row][326] = km::ItemDbValue::Int(kRecorderHandler);
        ObjectWorld::SetUp();
        km::ResetObjectStepHooks();
        km::ResetClassDefaultHooks();
        Fired().clear();
        Refused().clear();
        Drawn().clear();
        km::GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> km::EventRoutine {
            return n == kRecorderHandler ? &RecordEvent : nullptr;
        };
        km::GetObjectStepHooks().setLayer = [](int16_t depth) { Drawn().push_back("layer " + std::to_string(depth)); };
        km::ClassDefaultHooks& draw = km::GetClassDefaultHooks();
        draw.do_obj_isOnScreen = [this](km::_OBJECT* obj, int32_t border) {
            return obj->fX >= viewLeft - border && obj->fX <= viewRight + border;
        };
        draw.do_draw_defaultUnit = [](km::_OBJECT* obj) { Drawn().push_back("unit " + std::to_string(obj->sObjNr)); };
        draw.do_draw_orderLine = [](km::_OBJECT* obj) { Drawn().push_back("order " + std::to_string(obj->sObjNr)); };
        draw.do_draw_timeLine = [](km::_OBJECT* obj) { Drawn().push_back("time " + std::to_string(obj->sObjNr)); };
        draw.do_obj_updateFade = [](km::_OBJECT* obj) { Drawn().push_back("fade " + std::to_string(obj->sObjNr)); };
        draw.do_fog_fadeObject = [](km::_OBJECT* obj) { Drawn().push_back("fog " + std::to_string(obj->sObjNr)); };
        draw.do_fog_fadeObjectB = [](km::_OBJECT* obj) { Drawn().push_back("fogB " + std::to_string(obj->sObjNr)); };
    }
    void TearDown() override
    {
        km::ResetObjectStepHooks();
        km::ResetClassDefaultHooks();
        ObjectWorld::TearDown();
    }

    // The frame the next routine simulates: its length and the game tick it starts at.
    static void frame(int32_t ms, int32_t tick = 0)
    {
        g_lFrameTicks = ms;
        g_lGameTick = tick;
    }
    // A fresh object of the row in the given state, at x on the map.
    static km::_OBJECT* make(int16_t row, int16_t state = 1, float x = 100.0f, int16_t party = 1)
    {
        km::_OBJECT* obj = NewMain(party, row, x, 200.0f);
        EXPECT_TRUE(obj);
        if (obj)
            obj->sState = state;
        return obj;
    }
    static std::vector<int32_t> eventsOf(const km::_OBJECT* obj)
    {
        std::vector<int32_t> out;
        for (const FiredEvent& e : Fired())
            if (e.objNr == obj->sObjNr)
                out.push_back(e.event);
        return out;
    }
    static std::vector<uint8_t> le16(std::initializer_list<int32_t> values)
    {
        std::vector<uint8_t> out;
        for (int32_t v : values) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
        }
        return out;
    }
    static void append32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void appendFloat(std::vector<uint8_t>& out, float f)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        append32(out, bits);
    }

    // The view along x; the fake on-screen test widens it by the border.
    float viewLeft = 0.0f;
    float viewRight = 1000.0f;
};

} // namespace unittest
