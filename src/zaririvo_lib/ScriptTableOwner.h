// What the function, class and define tables need from the context that owns them.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

// The script context implements this; a context's tables fall back to the tables of the context
// of its parent thread. Tests use small fakes.
class CScriptTableOwner
{
public:
    virtual ~CScriptTableOwner() = default;

    // The context of the parent thread, or null when there is no parent thread or it has no context.
    virtual CScriptTableOwner* getParentOwner() const = 0;
    virtual CScriptFunctionTable* getFunctionTable() = 0;
    virtual CScriptClassTable* getClassTable() = 0;
    virtual CScriptDefineTable* getDefineTable() = 0;
    // True while the last compile succeeded: the class numbering is then fixed in compiled code.
    virtual bool isCompiled() const = 0;
};
