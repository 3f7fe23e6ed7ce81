// "array.int.filterRecords": forgets remembered objects in an integer array of records, by whether
// each record's object still stands at its remembered place or has left a circle.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <cstdint>

class CScriptArray;

// Methods: 1 keeps the records whose object is still within 64 of its place, 2 drops them, 3 keeps
// the records inside the circle (cx, cy, radius) whose object has left it. Every other method, a
// record size below 1 and field indices outside the record change nothing.
void FilterRecords(CScriptArray& array, int32_t method, int32_t valuesPerRecord, int32_t idField,
                   int32_t xField, int32_t yField, int32_t cx, int32_t cy, int32_t radius);

GAME_SCRIPT_CALLBACK(intarray_filterRecords);
