// The script context that knows the game: every game class and function, registered in one
// fixed order (compiled scripts and saved games know them by index).
#pragma once
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptContext.h"

#include <cstdint>
#include <span>

// One registration: the name, its callback and whether the result slot holds a float.
struct GameFunctionRow
{
    const char* name;
    ScriptFunctionCallback callback;
    bool returnsFloat;
};

// The member functions of one class (registered as "<class name>.<member>" through a value of
// the class), or, with className null, plain functions registered in the same run.
struct GameMemberBlock
{
    const char* className;
    std::span<const GameFunctionRow> rows;
};

struct GameClassRow
{
    const char* name;
    ScriptMemberCallback memberCallback;
    ScriptValueFactory factory;
};

// The element class of each array class, in registration order.
struct GameArrayClassRow
{
    const char* elementClass;
    ScriptValueFactory factory;
};

class CGameScriptContext : public CScriptContext
{
public:
    CGameScriptContext();
    ~CGameScriptContext() override;

    // The item data base row to which the group functions of "gfx::" assign their resources.
    int16_t sCurrentGroup = 0;

    // The registration tables in their order: classes, array classes, member blocks, the
    // member of "array.int", the functions.
    static std::span<const GameClassRow> classRows();
    static std::span<const GameArrayClassRow> arrayClassRows();
    static std::span<const GameMemberBlock> memberBlocks();
    static const GameFunctionRow& intArrayMemberRow();
    static std::span<const GameFunctionRow> functionRows();

private:
    void registerGameClasses();
    void registerGameArrayClasses();
    void registerGameMembers();
    void registerGameFunctions();
};
