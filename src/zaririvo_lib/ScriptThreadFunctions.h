// The script type "thread" (a thread id) and the thread functions, members and statics.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"

class CScriptThreadValue : public CScriptIntValue
{
public:
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    const char* getClassName() const override { return "thread"; }
};

// Registers the members "thread.sleep" ... and the functions "thread::sleep" ...; stops at the
// first refused registration.
bool RegisterScriptThreadFunctions(CScriptFunctionTable& functions);
