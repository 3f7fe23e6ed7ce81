// Object types' routines: the registry of "fn:" names, the routines this build has, the class
// defaults and the numbered handler table of save games.
//
// A data base cell names a routine by its registration text ("fn:ProcessMGShot(_OBJECT*)"); the
// item data base loader turns each such text into a handler number through the registry, and the
// object model turns a number into the routine. Routine bodies live with the behaviours that own
// them; each registers under its routine name (RegisterHandlerRoutine). A name whose routine this
// build lacks keeps its number and resolves to null, so process and draw fall back to the class
// defaults and the other kinds count as absent.
#pragma once
#include "kmgen_lib/_enumTable.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>
#include <string>

namespace km {

enum class HandlerKind : uint8_t {
    OBJECT, // process, draw, click and hover routines
    ORDER_ITEM,
    EVENT,
    REQUEST,
};

// The registry: every "fn:" name with its handler number (1 and up). Built on first use.
const _enumTable& InitHandlerNameTable();
// Case-insensitive whole-name lookup, first entry wins; 0 when the registry lacks the name.
int32_t GetHandlerNumberOfName(const char* name);
// The routine name ("ProcessMGShot") and kind of a handler number; null for an unknown number.
const char* GetHandlerRoutineName(int32_t number);
HandlerKind GetHandlerKind(int32_t number);

// Makes a routine of this build known under its routine name. False (nothing registered) for a
// name that no registry entry or handler slot carries, or one of another kind.
bool RegisterHandlerRoutine(const char* name, ObjectRoutine routine);
bool RegisterHandlerRoutine(const char* name, EventRoutine routine);
bool RegisterHandlerRoutine(const char* name, RequestRoutine routine);
bool RegisterHandlerRoutine(const char* name, OrderItemRoutine routine);
// Every registration dropped (tests).
void ForgetHandlerRoutines();

// The routine a handler number stands for; null for another kind, an unknown number or a routine
// this build lacks.
ObjectRoutine GetObjectRoutineOfHandler(int32_t number);
EventRoutine GetEventRoutineOfHandler(int32_t number);
RequestRoutine GetRequestRoutineOfHandler(int32_t number);
OrderItemRoutine GetOrderItemRoutineOfHandler(int32_t number);
// By routine name; null when unknown or not built.
ObjectRoutine FindObjectRoutine(const char* name);
// The routine name of a registered object routine; null for one this table does not know.
const char* GetObjectRoutineName(ObjectRoutine routine);

// Class defaults: by the class (column 98) and, outside classes 1 to 6, by the kind (column 115).
// The names are null where the class gets no routine.
const char* GetClassDefaultProcessName(int32_t cls, int32_t kind);
const char* GetClassDefaultDrawName(int32_t cls);
ObjectRoutine GetClassDefaultProcessRoutine(int32_t cls, int32_t kind);
ObjectRoutine GetClassDefaultDrawRoutine(int32_t cls);

// The handler table of save games: 324 slots, slot 0 empty, reserved slots never reused.
constexpr int32_t kObjectHandlerSlots = 324;
constexpr uint16_t kNoHandlerSlot = 0xFFFF;
// The first slot that holds the routine: 0 for null, 0xffff when no slot holds it.
uint16_t GetObjectHandlerIndex(ObjectRoutine routine);
// The routine of a saved slot number. 0 is no routine; -1, a reserved or empty slot and a number
// outside the table give null with one "[W]" line naming the slot.
ObjectRoutine GetObjectHandlerRoutine(int32_t slot);
// The routine name a slot stands for (whether built or not); null for slot 0 and reserved slots.
const char* GetObjectHandlerSlotName(int32_t slot);

// What a type row is bound to, for tools: "process <name>, draw <name>", each the routine the
// row's column names or else its class default, marked "(not built)" when this build lacks it and
// followed by the default it then falls back to; "none" where there is no routine.
std::string DescribeTypeRoutines(int16_t row);

// Fills the object model's type seams (handler numbers, routines, class defaults, handler slots,
// type names) and the level code's type names.
void InstallObjectTypeHandlers();

} // namespace km
