// The built-in types, library classes and library functions every script context starts with.
#include "zaririvo_lib/ScriptContext.h"

#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptDimArray.h"
#include "zaririvo_lib/ScriptExecute.h"
#include "zaririvo_lib/ScriptFile.h"
#include "zaririvo_lib/ScriptKeyValue.h"
#include "zaririvo_lib/ScriptLibraryFunctions.h"
#include "zaririvo_lib/ScriptPfc.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"
#include "zaririvo_lib/ScriptString.h"
#include "zaririvo_lib/ScriptThreadFunctions.h"
#include "zaririvo_lib/ScriptTimer.h"

// The built-in types keep this order: compiled code and the class numbering of child contexts
// rely on it.
void CScriptContext::registerBuiltins()
{
    classTable.add("int", nullptr, CScriptIntValue::create, 0);
    classTable.add("bool", nullptr, CScriptIntValue::create, 0);
    classTable.add(SCRIPT_BLOCK_CLASS, nullptr, CScriptBlockValue::create, 0);
    classTable.add("float", nullptr, CScriptFloatValue::create, CScriptClassInfo::FLAG_FLOAT);
    classTable.add("thread", nullptr, CScriptThreadValue::create, 0);
    classTable.add("string", nullptr, CScriptStringValue::create, 0);
    classTable.add("pfc", nullptr, CScriptPfc::create, 0);
    classTable.add("file", nullptr, CScriptFile::create, 0);
    classTable.add("serialbuffer", nullptr, CScriptSerialBuffer::create, 0);
    classTable.add("dimarray", nullptr, CScriptDimArray::create, 0);
    classTable.add("keyvalue", nullptr, CScriptKeyValue::create, 0);
    classTable.add("timer", nullptr, CScriptTimer::create, 0);

    // Member functions of the threads and the library classes, then the array classes with theirs.
    RegisterScriptThreadFunctions(functionTable);
    functionTable.addArrayMembers(nullptr, CScriptArray::memberFunctions());
    CScriptPfc::registerMembers(functionTable);
    ScriptRegisterStringFunctions(functionTable);
    CScriptFile::registerFunctions(functionTable);
    CScriptSerialBuffer::registerMembers(functionTable);
    CScriptTimer::registerMembers(functionTable);
    CScriptKeyValue::registerMembers(functionTable);
    CScriptDimArray::registerMembers(functionTable);
    CScriptArray::registerLibraryArrays(*this);

    functionTable.add("pfunc", CScriptPfc::pfunc, false);
    RegisterScriptLibraryFunctions(functionTable);
    SetScriptPreparedCallRunner(ScriptEnterPreparedCall);
}
