// The AI race's type rows for tests and fixture levels: each row's class, energy, per-type
// parameters and the handler numbers of its event and request routines, made in code.
#pragma once
#include "kmgen_lib/itemDbWriter.h"
#include "units/AiRaceUnits.h"
#include "units/HandlerTable.h"

#include "support/ItemDbLists.h"

#include <cstdint>
#include <map>
#include <string>

namespace testsupport {

// The rows the game's type names give these types.
enum AiRaceRow : int16_t
{
    AI_ROW_TROOPER = 328,                // 2 charges, recharge 4000 ms
    AI_ROW_LAB = 333,
    AI_ROW_MODULE = km::GROUP_AI_MODULE, // recharge 3000 ms, 3 charges
    AI_ROW_PLATE = 343,                  // heals 10 a second
    AI_ROW_HEAVY = 344,                  // drains 5 within 200, heals 0.5 per point drained
    AI_ROW_STALKER = 347,                // reveals 300 around itself, held 50
    AI_ROW_REAPER = 348,                 // burns 10 a second while locked in mode 1
    AI_ROW_DRONESHIP = 350,              // 3333 building value a second
    AI_ROW_ENHANCER = 351,
    AI_ROW_DOMINATOR = 352,              // 4 x 5 energy within 300, draw mode 5 for 1000 ms
    AI_ROW_SKIMMER = 848,                // links within 300
    AI_ROW_SKIMMER_W2 = 849,             // 7 damage and 0.25 per group member
    AI_ROW_TELEPORTER = km::GROUP_AI_TELEPORTER, // lets a unit out every 500 ms
};

inline km::ItemDbValue Handler(const char* name)
{
    return km::ItemDbValue::Int(km::GetHandlerNumberOfName(name));
}

// Column -> cell of every AI row. Class 3 units, class 4 buildings; 326 and 362 name the routines.
inline std::map<int16_t, std::map<int, km::ItemDbValue>> AiRaceRows()
{
    using V = km::ItemDbValue;
    std::map<int16_t, std::map<int, V>> rows;
    rows[AI_ROW_LAB] = {
        {1, V::Int(500)}, {98, V::Int(4)}, {326, Handler("fn:(bool)evtAiLab(_OBJECT*,long)")}};
    rows[AI_ROW_MODULE] = {{1, V::Int(400)},
                           {98, V::Int(4)},
                           {346, IntList({3000})},
                           {348, V::Int(3)},
                           {326, Handler("fn:(bool)evtAiModule(_OBJECT*,long)")},
                           {362, Handler("fn:(_v*)reqAiModule(_o*,_o*,_l,_l)")}};
    rows[AI_ROW_TROOPER] = {{1, V::Int(100)},
                            {98, V::Int(3)},
                            {346, IntList({2, 4000})},
                            {326, Handler("fn:(bool)evtAiTrooper(_o*,_l)")},
                            {362, Handler("fn:(_v*)reqAiTrooper(_o*,_o*,_l,_l)")}};
    rows[AI_ROW_HEAVY] = {{1, V::Int(300)},
                          {98, V::Int(3)},
                          {346, V::List({V::Int(200), V::Int(5), V::Float(0.5f)})},
                          {326, Handler("fn:(bool)evtAiHeavy(_o*,_l)")}};
    rows[AI_ROW_PLATE] = {{1, V::Int(300)},
                          {98, V::Int(4)},
                          {346, IntList({10})},
                          {326, Handler("fn:(bool)evtAiPlate(_o*,_l)")},
                          {362, Handler("fn:(_v*)reqAiPlate(_o*,_o*,_l,_l)")}};
    rows[AI_ROW_STALKER] = {{1, V::Int(60)},
                            {98, V::Int(3)},
                            {346, IntList({50, 300})},
                            {326, Handler("fn:(bool)evtAIStalkerDrone(_OBJECT*,long)")}};
    rows[AI_ROW_REAPER] = {{1, V::Int(100)},
                           {98, V::Int(3)},
                           {346, IntList({10})},
                           {326, Handler("fn:(bool)evtAIReaper(_OBJECT*,long)")}};
    rows[AI_ROW_DRONESHIP] = {{1, V::Int(200)},
                              {98, V::Int(3)},
                              {346, IntList({3333})},
                              {326, Handler("fn:(bool)evtAiDroneship(_o*, _l)")}};
    rows[AI_ROW_SKIMMER] = {{1, V::Int(120)},
                            {98, V::Int(3)},
                            {346, IntList({300})},
                            {326, Handler("fn:(bool)evtAiSkimmer(_o*,_l)")},
                            {362, Handler("fn:(_v*)reqAiSkimmer(_o*,_o*,_l,_l)")}};
    rows[AI_ROW_SKIMMER_W2] = {{98, V::Int(2)},
                               {346, FloatList({0.25f})},
                               {348, V::Int(7)},
                               {326, Handler("fn:(bool)evtAiSkimmerW2(_o*,_l)")},
                               {362, Handler("fn:(_v*)reqAiSkimmerW2(_o*,_o*,_l,_l)")}};
    rows[AI_ROW_DOMINATOR] = {{1, V::Int(600)},
                              {98, V::Int(4)},
                              {341, IntList({5, 1000})},
                              {346, IntList({4, 300})},
                              {326, Handler("fn:(bool)evtAiDominator(_o*,_l)")}};
    rows[AI_ROW_ENHANCER] = {{1, V::Int(300)},
                             {98, V::Int(3)},
                             {326, Handler("fn:(bool)evtAiEnhancer(_o*,_l)")},
                             {362, Handler("fn:(_v*)reqAiEnhancer(_o*,_o*,_l,_l)")}};
    rows[AI_ROW_TELEPORTER] = {{1, V::Int(500)},
                               {98, V::Int(4)},
                               {346, IntList({500})},
                               {326, Handler("fn:(bool)evtAiTeleporter(_o*,_l)")},
                               {362, Handler("fn:(_v*)reqAiTeleporter(_o*,_o*,_l,_l)")}};
    return rows;
}

} // namespace testsupport
