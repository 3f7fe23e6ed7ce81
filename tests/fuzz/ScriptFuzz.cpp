// Fuzz target: script files through the compiler (with an include beside them) and, when they
// compile, through the scheduler for a bounded number of slices. Compiling the same text twice
// gives the same result and report, and a run never outlasts its slices.
#include "ScriptSupport.h"

#include <string>

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("int a;\nstring s;\n#include \"lib\\inc.script\"\n\nfunction main()\n{\n"
                       "    twice(21, a);\n    s = \"x\";\n    while (a > 0)\n    {\n        a = a - 1;\n"
                       "        s.append(\"y\");\n    }\n}\n");
    seeds.emplace_back("int v[];\nint i;\n\nfunction main()\n{\n    for (i = 0, i < 10, i++)\n    {\n"
                       "        v.size = i + 1;\n        v[i] = i;\n    }\n    thread::sleep(30);\n"
                       "    if (v.find(7) != 7)\n    {\n        i = 1 / 0;\n    }\n}\n");
    seeds.emplace_back("int depth;\n\nfunction f(int n)\n{\n    if (n > 0)\n    {\n        depth = depth + 1;\n"
                       "        f(n - 1);\n    }\n}\n\nfunction main()\n{\n    f(50);\n    switch (depth)\n    {\n"
                       "        case (50, 51)\n        {\n            depth = 1;\n        }\n        case (2)\n"
                       "        {\n            depth = 3;\n        }\n    }\n}\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    kmfuzz::ScriptWorld();
    kmfuzz::Write("main.script", data, size);
    bool compiled[2] = {};
    std::string report[2];
    for (int round = 0; round < 2; ++round) {
        CScriptContext context(0);
        compiled[round] = context.loadScriptFile("main.script") && context.compile();
        report[round] = context.get() ? context.get() : "";
        if (round == 1 && compiled[round] && context.start("main", CScriptContext::RUNSTATE_RUN))
            kmfuzz::RunSlices(context, 8);
    }
    KM_FUZZ_CHECK(compiled[0] == compiled[1]);
    KM_FUZZ_CHECK(report[0] == report[1]);
    return 0;
}
