// Declarations at compile time: variables, function parameters, prototypes and script classes.
#pragma once
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptFunctionTable.h"

#include <cstdint>
#include <string>

class CScriptLine;
class CScriptScope;
class CScriptContext;
class CScriptVarCT;

// Parses 'type name, name...' and appends the type name text, the class index and one name text
// per variable to the line. False without error text when the first word names no class (the
// statement is then no declaration); false with the line's error text on a bad name. With a
// compile scope the names are entered into it as well.
bool declareVariables(const char* text, CScriptLine* line, CScriptClassTable* classes, CScriptScope* scope,
                      CScriptFunctionTable* functions);

// Pass 2 of a declaration line: finds the class again when the table changed and enters the
// names into the compile scope.
bool relinkDeclaration(CScriptLine* line, CScriptClassTable* classes, CScriptScope* scope,
                       CScriptFunctionTable* functions);

// Pass 2 of a function line's parameters: each triple (type, class index, name) is entered into
// the compile scope.
bool declareFunctionParams(CScriptLine* line, CScriptClassTable* classes, CScriptScope* scope,
                           CScriptFunctionTable* functions);

// Pass 2 of a function definition and of a prototype: block rule, parameters, labels, matching
// against an earlier prototype or definition.
bool compileFunctionDefinition(CScriptLine* line, CScriptContext* context, CScriptScope* scope,
                               int32_t index);
bool compilePrototype(CScriptLine* line, CScriptContext* context, int32_t index);

// At the "}" of a class block: registers the class of the last class line with one member per
// declared name, and its array class. False when there is no class line or the name is taken.
bool completeClassDefinition(CScriptContext* context);

// A block marker for the compile scope: a compile-time variable of the class "block".
CScriptVarCT* ScriptMakeBlockMarker(CScriptClassTable* classes);

// A declared name without its leading "&" and trailing "[]".
std::string ScriptDeclaredName(const char* word);
