// Codeparts, the source texts of a context, and the scrambling of ".scry" script files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CScriptLine;

// One source text: a script file, an included file or direct code.
struct CScriptCodepart
{
    static constexpr int16_t FLAG_DONE = 0x0001;

    // The file name behind the last folder separator of the path it was added with ("<direct>"
    // for direct code), and the folder before it ("" when there is none).
    std::string strName;
    std::string strFolder;
    std::string strText;
    // Where the compile driver reads the next statement; points into strText.
    const char* pReadPos = nullptr;
    int16_t sFlags = 0;
    // Source line being compiled, counted from 1.
    int32_t lLine = 1;
    // Index of the first compiled line of this codepart in the context's line table.
    int32_t lFirstLine = 0;
    // Entry i: the first compiled line that begins on source line i (0-based) or after it.
    std::vector<CScriptLine*> lines;
};

// A scrambled script file is this header followed by the scrambled text.
constexpr char SCRIPT_SCRAMBLED_HEADER[] = "[SCRY]";
constexpr size_t SCRIPT_SCRAMBLED_HEADER_SIZE = 6;
// The key shared by the loader and the scrambler tool. It only keeps the texts from being read
// at a glance; it protects nothing.
constexpr char SCRIPT_SCRAMBLE_KEY[] = "Vortaqunis";

// Adds the key's bytes (modulo 256) to the buffer, the key repeated from its first byte.
void ScrambleBuffer(const char* key, char* buffer, size_t count);
// Subtracts them again.
void UnscrambleBuffer(const char* key, char* buffer, size_t count);
