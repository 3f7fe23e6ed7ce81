// Fuzz target: scrambled (".scry") script files. Loading one compiles exactly as the plain text
// it hides: the same result and the same compiled lines.
#include "ScriptSupport.h"
#include "zaririvo_lib/ScriptCodepart.h"

#include <string>

namespace {

std::string Scrambled(std::string text)
{
    ScrambleBuffer(SCRIPT_SCRAMBLE_KEY, text.data(), text.size());
    return std::string(SCRIPT_SCRAMBLED_HEADER, SCRIPT_SCRAMBLED_HEADER_SIZE) + text;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Scrambled("int a;\nstring s;\n\nfunction g(int x, int &out)\n{\n    out = x + a;\n}\n\n"
                              "function main()\n{\n    a = 3;\n    s = \"text\";\n    g(4, a);\n}\n"));
    seeds.push_back(Scrambled("int b;\r\n#include \"lib\\inc.script\"\r\n\r\nfunction main()\r\n{\r\n    twice(2, b);\r\n}\r\n"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    kmfuzz::ScriptWorld();
    kmfuzz::Write("hidden.scry", data, size);
    std::string plain(reinterpret_cast<const char*>(data), size);
    plain.erase(0, std::min(plain.size(), SCRIPT_SCRAMBLED_HEADER_SIZE));
    UnscrambleBuffer(SCRIPT_SCRAMBLE_KEY, plain.data(), plain.size());
    kmfuzz::Write("plain.script", reinterpret_cast<const uint8_t*>(plain.data()), plain.size());

    CScriptContext hidden(0);
    KM_FUZZ_CHECK(hidden.loadScriptFile("hidden.script")); // no plain file: the ".scry" is taken
    const bool hiddenCompiled = hidden.compile();
    CScriptContext open(0);
    KM_FUZZ_CHECK(open.loadScriptFile("plain.script"));
    const bool openCompiled = open.compile();
    KM_FUZZ_CHECK(hiddenCompiled == openCompiled);
    KM_FUZZ_CHECK(hidden.lineTable.getCount() == open.lineTable.getCount());
    return 0;
}
