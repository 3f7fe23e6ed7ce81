// Script files: confined paths, typed binary access, text lines with their count.
#include "zaririvo_lib/ScriptFile.h"

#include "platform/Paths.h"

#include <cstring>
#include <vector>

std::optional<std::string> ScriptFilePath(const char* name)
{
    if (!name || !*name)
        return std::nullopt;
    return platform::ResolvePath(name, "", platform::PathScope::Confined);
}

bool ScriptFileExists(const char* name)
{
    const std::optional<std::string> path = ScriptFilePath(name);
    if (!path)
        return false;
    km::_file file;
    return file.open(path->c_str(), "rb");
}

bool ScriptFileDelete(const char* name)
{
    const std::optional<std::string> path = ScriptFilePath(name);
    return path && km::DeleteFileAt(path->c_str());
}

CScriptValue* CScriptFile::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptFile;
}

bool CScriptFile::open(const char* name, const char* mode)
{
    m_file.close();
    m_textMode = mode && mode[0] && (mode[1] == 't' || mode[1] == 'T');
    m_lineNo = 0;
    const std::optional<std::string> path = ScriptFilePath(name);
    return path && m_file.open(path->c_str(), mode);
}

bool CScriptFile::close()
{
    return m_file.close();
}

bool CScriptFile::readInt(int32_t& value)
{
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
    std::vector<char> buffer(READ_BUFFER);
    text.clear();
    if (!m_textMode) {
        const bool ok = m_file.readStringTo(buffer.data(), buffer.size());
        text = buffer.data();
        return ok;
    }
    const int32_t length = m_file.readLine(buffer.data(), READ_BUFFER);
    if (length <= 0)
        return false;
    ++m_lineNo;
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
    ++m_lineNo;
    return m_file.puts(text ? text : "");
}
