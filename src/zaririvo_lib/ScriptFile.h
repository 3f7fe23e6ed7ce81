// The script class "file": binary and text files inside the game's folder, and file::exists/delete.
#pragma once
#include "zaririvo_lib/ScriptValue.h"
#include "kmgen_lib/_file.h"

#include <optional>
#include <string>

// A script names files relative to the game's folder (the current folder); absolute paths, ".."
// and links leading out are refused, so a script cannot reach other files of the machine.
std::optional<std::string> ScriptFilePath(const char* name);
bool ScriptFileExists(const char* name);
bool ScriptFileDelete(const char* name);

class CScriptFile : public CScriptValue
{
public:
    // The longest line or string one read takes (with its terminator).
    static constexpr int32_t READ_BUFFER = 16384;

    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // Registers "file::exists" and "file::delete", then the members "open" ... "getLineNo"; stops
    // at the first refusal.
    static bool registerFunctions(CScriptFunctionTable& functions);

    const char* getClassName() const override { return "file"; }

    // Text mode when the mode's second character is 't' or 'T'; closes an open file first.
    bool open(const char* name, const char* mode);
    bool close();
    bool isTextMode() const { return m_textMode; }
    int32_t getLineNo() const { return m_textMode ? m_lineNo : 0; }
    // Binary mode only; false (value unchanged) in text mode and when the bytes are not there.
    bool readInt(int32_t& value);
    bool readFloat(float& value);
    bool writeInt(int32_t value);
    bool writeFloat(float value);
    // Text mode: one line without its line end; binary mode: a length-prefixed string. False
    // (empty text) when nothing could be read.
    bool readString(std::string& text);
    // Text mode: the text as it is (no line end added), counting a line; binary: length-prefixed.
    bool writeString(const char* text);
    bool hasError() const { return m_file.hasError(); }
    void clearError() { m_file.clearError(); }
    bool isEof() const { return m_file.isEof(); }

private:
    km::_file m_file;
    bool m_textMode = false;
    int32_t m_lineNo = 0;
};
