// Fuzz target: the patch program's command line. The input's lines are the words after the
// program's name; whatever they are, the options come out as the last word of each option names
// them (the source folder without its trailing separators, the rest unchanged), other words
// change nothing, and a value too long for its field refuses the whole line.
#include "FuzzTarget.h"
#include "patcher/PatchBuilder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const uint8_t* data, size_t size)
{
    std::vector<std::string> words{"kmpatcher"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    return words;
}

// What the options must be, worked out word by word on their own.
bool Expected(const std::vector<std::string>& words, PatcherOptions& out)
{
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() < 3 || w[0] != '-' || w[2] != ':')
            continue;
        std::string* field = w[1] == 'c'   ? &out.scriptFile
                             : w[1] == 'd' ? &out.sourceFolder
                             : w[1] == 'f' ? &out.fileList
                             : w[1] == 'o' ? &out.outputFile
                             : w[1] == 'r' ? &out.readmeFile
                                           : nullptr;
        if (!field)
            continue;
        if (w.size() - 3 > kPatcherOptionSize - 1)
            return false;
        *field = w.substr(3);
    }
    while (out.sourceFolder.size() > 1 && (out.sourceFolder.back() == '\\' || out.sourceFolder.back() == '/'))
        out.sourceFolder.pop_back();
    return true;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back("-d:src\\\n-o:patch.exe\n-f:files.txt\n-c:patch.script\n-r:readme.txt");
    seeds.push_back("-d:a\n-d:b//\n-x:ignored\nplain\n-o\n-c:");
    seeds.push_back("-r:" + std::string(kPatcherOptionSize, 'r'));
    seeds.push_back("--console\n--auto=Proceed,OK\n-d:/");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> words = Words(data, size);
    std::FILE* sink = std::fopen("/dev/null", "w");
    PatcherOptions parsed;
    const bool ok = ParsePatcherOptions(words, parsed, sink);
    if (sink)
        std::fclose(sink);
    PatcherOptions expected;
    KM_FUZZ_CHECK(ok == Expected(words, expected));
    if (!ok)
        return 0;
    KM_FUZZ_CHECK(parsed.sourceFolder == expected.sourceFolder);
    KM_FUZZ_CHECK(parsed.outputFile == expected.outputFile);
    KM_FUZZ_CHECK(parsed.fileList == expected.fileList);
    KM_FUZZ_CHECK(parsed.scriptFile == expected.scriptFile);
    KM_FUZZ_CHECK(parsed.readmeFile == expected.readmeFile);
    return 0;
}
