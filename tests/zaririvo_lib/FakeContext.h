// A stand-in for the script context in tests: owns the three tables and an optional parent.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptDefineTable.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptTableOwner.h"

// Lets table code run without a full script context by handing out its own function, class and
// define tables. Each table is built with a pointer back to this object, while parent and compiled
// are plain fields a test sets to choose what the owner interface reports. Classes must be
// registered, for example through addBasicClasses, before make can find them.
struct FakeContext : CScriptTableOwner
{
    FakeContext* parent = nullptr;
    bool compiled = false;
    CScriptFunctionTable functions{this};
    CScriptClassTable classes{this};
    CScriptDefineTable defines{this};

    CScriptTableOwner* getParentOwner() const override { return parent; }
    CScriptFunctionTable* getFunctionTable() override { return &functions; }
    CScriptClassTable* getClassTable() override { return &classes; }
    CScriptDefineTable* getDefineTable() override { return &defines; }
    bool isCompiled() const override { return compiled; }

    // The simple built-in types, registered as a fresh context does.
    void addBasicClasses()
    {
        classes.add("int", nullptr, CScriptIntValue::create, 0);
        // A bool is held by the same value class as an int.
        classes.add("bool", nullptr, CScriptIntValue::create, 0);
        classes.add("block", nullptr, CScriptBlockValue::create, 0);
        classes.add("float", nullptr, CScriptFloatValue::create, CScriptClassInfo::FLAG_FLOAT);
        classes.add("string", nullptr, CScriptStringValue::create, 0);
    }

    // The caller owns the new value.
    CScriptValue* make(const char* className) { return classes.createValue(classes.find(className), ""); }
};
