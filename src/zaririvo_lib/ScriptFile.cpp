// Script files: confined paths, typed binary access, text lines with their count.
#include "zaririvo_lib/ScriptFile.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "platform/Paths.h"

#include <cstring>
#include <vector>

// Connects script calls to files: free functions turn a script's name into a confined path and
// test or delete that file, CScriptFile reads and writes through one km::_file, and the handlers
// in the unnamed namespace bridge both to the script. Each handler first runs ScriptMemberPrelude,
// returns its answer when that gives false, and otherwise fetches arguments, does the work and
// stores the outcome in the line's result. A handler's true only means the call was carried out.
// open comes before reads and writes, because it sets the text mode by which they choose their
// format.
std::optional<std::string> ScriptFilePath(const char* name)
{
    // Null and empty names get no path; the functions below report that as plain failure.
    if (!name || !*name)
        return std::nullopt;
    return platform::ResolvePath(name, "", platform::PathScope::Confined);
}

bool ScriptFileExists(const char* name)
{
    const std::optional<std::string> path = ScriptFilePath(name);
    if (!path)
        return false;
    // Existing here means that the file can be opened for reading, so one that is present but
    // cannot be opened counts as missing.
    km::_file file;
    return file.open(path->c_str(), "rb");
}

bool ScriptFileDelete(const char* name)
{
    const std::optional<std::string> path = ScriptFilePath(name);
    // The optional is tested before it is dereferenced, so a refused name gives false without a
    // delete call.
    return path && km::DeleteFileAt(path->c_str());
}

CScriptValue* CScriptFile::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    // The parameters are all ignored; a new object starts in binary mode with line count 0 from
    // the field defaults.
    return new CScriptFile;
}

// The old file is closed and mode and line count are reset before the name is resolved, so a
// failed open does not bring the former state back.
bool CScriptFile::open(const char* name, const char* mode)
{
    m_file.close();
    // Null and empty modes are ruled out before mode[1] is read. "rt" gives text mode; "r" gives
    // binary, as mode[1] is then the terminator, and so does "r+t", whose second character is '+'.
    m_textMode = mode && mode[0] && (mode[1] == 't' || mode[1] == 'T');
    m_lineNo = 0;
    const std::optional<std::string> path = ScriptFilePath(name);
    return path && m_file.open(path->c_str(), mode);
}

bool CScriptFile::close()
{
    // Mode and line count stay as they are, so getLineNo still answers after closing, until the
    // next open.
    return m_file.close();
}

bool CScriptFile::readInt(int32_t& value)
{
    // In text mode the && ends before m_file is touched, so neither the value nor the file
    // position changes.
    return !m_textMode && m_file.readLong(value);
}

bool CScriptFile::readFloat(float& value)
{
    return !m_textMode && m_file.readFloat(value);
}

bool CScriptFile::writeInt(int32_t value)
{
    return !m_textMode && m_file.writeLong(value);
}

bool CScriptFile::writeFloat(float value)
{
    return !m_textMode && m_file.writeFloat(value);
}

bool CScriptFile::readString(std::string& text)
{
    // The vector starts filled with zeros, so a read that stores nothing leaves an empty C string
    // behind.
    std::vector<char> buffer(READ_BUFFER);
    text.clear();
    if (!m_textMode) {
        const bool ok = m_file.readStringTo(buffer.data(), buffer.size());
        text = buffer.data();
        return ok;
    }
    const int32_t length = m_file.readLine(buffer.data(), READ_BUFFER);
    // The text was cleared above and the line is not counted, so a failed read leaves the count at
    // the last line delivered.
    if (length <= 0)
        return false;
    ++m_lineNo;
    // The loop strips every trailing '\n' and '\r': "ab\r\n" shrinks from 4 characters to 2. A
    // blank line gives empty text but still returns true, which sets it apart from a failed read.
    size_t end = std::strlen(buffer.data());
    while (end > 0 && (buffer[end - 1] == '\n' || buffer[end - 1] == '\r'))
        --end;
    text.assign(buffer.data(), end);
    return true;
}

bool CScriptFile::writeString(const char* text)
{
    if (!m_textMode)
        return m_file.writeString(text);
    // Each call counts one line, whatever line ends the text holds and before puts reports its
    // outcome.
    ++m_lineNo;
    return m_file.puts(text ? text : "");
}

namespace {

CScriptFile* asFile(CScriptValue* object)
{
    // Gives null for a null object and for one of another class; handlers test this before use.
    return dynamic_cast<CScriptFile*>(object);
}

bool functionExists(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    // On false, answer already holds what the handler has to return, and the call itself must not
    // be carried out.
    if (!ScriptMemberPrelude(kind, context, line, "(strFileName)", {"string"}, answer))
        return answer;
    line->setResultLong(ScriptFileExists(ScriptArgText(line, 0)) ? 1 : 0);
    return true;
}

bool functionDelete(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(strFileName)", {"string"}, answer))
        return answer;
    line->setResultLong(ScriptFileDelete(ScriptArgText(line, 0)) ? 1 : 0);
    return true;
}

bool memberOpen(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(strFile, strMode)\t\t// mode = rb, wb, aso.", {"*,*"},
                             answer))
        return answer;
    CScriptFile* file = asFile(object);
    // A wrong object gives the script 0, the same as a failed open.
    line->setResultLong(file && file->open(ScriptArgText(line, 0), ScriptArgText(line, 1)) ? 1 : 0);
    return true;
}

bool memberClose(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    if (file)
        file->close();
    // The result tells whether the object was a file, not what close returned.
    line->setResultLong(file ? 1 : 0);
    return true;
}

bool memberReadInt(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iVal)", {"int&"}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    CScriptValue* target = ScriptArgVariable(line, 0);
    int32_t value = 0;
    // The target is tested before reading, so without a variable to fill no bytes are consumed.
    const bool read = file && target && file->readInt(value);
    // The variable is written only after a successful read; otherwise the script keeps its old
    // value.
    if (read)
        target->setValue(value);
    line->setResultLong(read ? 1 : 0);
    return true;
}

bool memberReadFloat(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(fVal)", {"float&"}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    CScriptValue* target = ScriptArgVariable(line, 0);
    float value = 0.0f;
    const bool read = file && target && file->readFloat(value);
    if (read)
        target->setFloatValue(value);
    line->setResultLong(read ? 1 : 0);
    return true;
}

bool memberReadString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(str)", {"string&"}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    CScriptValue* target = ScriptArgVariable(line, 0);
    std::string text;
    const bool read = file && target && file->readString(text);
    // Unlike the number reads, this also sets the variable after a failed read, so at the end of a
    // text file the script gets an empty string, not the previous line again.
    if (file && target)
        target->setText(text.c_str());
    line->setResultLong(read ? 1 : 0);
    return true;
}

bool memberWriteInt(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iVal)", {"*"}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    line->setResultLong(file && file->writeInt(ScriptArgLong(line, 0)) ? 1 : 0);
    return true;
}

bool memberWriteFloat(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(fVal)", {"*"}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    line->setResultLong(file && file->writeFloat(ScriptArgFloat(line, 0)) ? 1 : 0);
    return true;
}

bool memberWriteString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(str)", {"*"}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    line->setResultLong(file && file->writeString(ScriptArgText(line, 0)) ? 1 : 0);
    return true;
}

bool memberError(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    // Without a file object the script is told there is an error.
    line->setResultLong(!file || file->hasError() ? 1 : 0);
    return true;
}

bool memberClearError(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    if (CScriptFile* file = asFile(object))
        file->clearError();
    line->setResultLong(0);
    return true;
}

bool memberEof(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    // No file object counts as the end, so a script loop that runs until eof stops.
    line->setResultLong(!file || file->isEof() ? 1 : 0);
    return true;
}

bool memberGetLineNo(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptFile* file = asFile(object);
    line->setResultLong(file ? file->getLineNo() : 0);
    return true;
}

} // namespace

bool CScriptFile::registerFunctions(CScriptFunctionTable& functions)
{
    if (!functions.add("file::exists", functionExists, false) ||
        !functions.add("file::delete", functionDelete, false))
        return false;
    // The prototype is a local object and is gone when this function returns, so nothing
    // registered may keep a pointer to it.
    CScriptFile prototype;
    return ScriptAddMembers(functions, prototype,
                            {{"open", memberOpen},
                             {"close", memberClose},
                             {"readInt", memberReadInt},
                             {"readFloat", memberReadFloat},
                             {"readString", memberReadString},
                             {"writeInt", memberWriteInt},
                             {"writeFloat", memberWriteFloat},
                             {"writeString", memberWriteString},
                             {"error", memberError},
                             {"clearError", memberClearError},
                             {"eof", memberEof},
                             {"getLineNo", memberGetLineNo}});
}
