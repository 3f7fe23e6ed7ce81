// Fuzz target: installing a patch whose stored names and contents the fuzzer chooses (one
// "name<TAB>data" per line). Whatever the names, nothing is written outside the target folder;
// an installation that reports success wrote every file with exactly its bytes, and a payload
// with a name that could leave the folder installs nothing.
#include "FuzzScratch.h"
#include "patcher/PatchInstaller.h"
#include "patcher/PatchPayload.h"
#include "platform/Registry.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

const char* const kScript = R"(string target;
function main()
{
    string readme;
    target = getRegKeyHKLM("software\\kalmund\\Tarvok", "Path");
    readme = getReadme();
    dialog("Install?", readme);
}
function onProceed()
{
    kmp::setDir(target);
    while (kmp::nextFile())
    {
        kmp::processFile();
    }
    dialog::success();
}
)";

using Files = std::vector<std::pair<std::string, std::string>>;

Files Parse(const uint8_t* data, size_t size)
{
    Files files;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at < text.size() && files.size() < 16) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t tab = line.find('\t');
        files.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
        at = end + 1;
    }
    return files;
}

std::string Root()
{
    return kmfuzz::ScratchFolder() + "/install";
}

// The patch program: a stand-in image and the payload of the install script, a readme and the
// files. False when the writer refuses a name (empty, or longer than its buffer).
bool WritePatch(const std::string& path, const Files& files)
{
    {
        const std::string image = std::string("program ") + kPatchDataMark + " image";
        FILE* f = std::fopen(path.c_str(), "wb");
        KM_FUZZ_CHECK(f && std::fwrite(image.data(), 1, image.size(), f) == image.size());
        std::fclose(f);
    }
    km::_file out;
    KM_FUZZ_CHECK(out.open(path.c_str(), "r+b") && out.seekEnd(0));
    int64_t totalAt = 0;
    std::string z;
    KM_FUZZ_CHECK(WritePatchHeader(out, totalAt) && CompressPatchData(kScript, z));
    KM_FUZZ_CHECK(WritePatchRecord(out, "patch.script", z, static_cast<uint32_t>(std::strlen(kScript))));
    KM_FUZZ_CHECK(WritePatchMark(out, kPatchReadmeMark) && CompressPatchData("Read me", z));
    KM_FUZZ_CHECK(WritePatchRecord(out, "readme.txt", z, 7));
    uint32_t total = 0;
    for (const auto& [name, data] : files) {
        KM_FUZZ_CHECK(CompressPatchData(data, z));
        if (name.empty() || name.size() >= kPatchNameBufferSize || name.find('\0') != std::string::npos ||
            !WritePatchRecord(out, name.c_str(), z, static_cast<uint32_t>(data.size())))
            return false;
        total += static_cast<uint32_t>(data.size());
    }
    KM_FUZZ_CHECK(FinishPatchPayload(out, totalAt, total) && out.close());
    return true;
}

// Every regular file and link under the folder, by path relative to it.
std::map<std::string, std::string> Tree(const std::string& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            tree[relative] = "<link>";
        else if (it->is_regular_file())
            tree[relative] = kmfuzz::ReadAll(it->path().string());
        else
            tree[relative + "/"] = "";
    }
    return tree;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("a.txt\talpha\ndata\\b.bin\tbbbbbbbb\nempty\t");
    seeds.emplace_back("deep\\er\\c.txt\tc\nA.TXT\tupper");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::string root = Root();
    const std::string target = root + "/game";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(target);
    // The world outside the target: the patch program, the registry file, a neighbour folder.
    fs::create_directories(root + "/outside");
    kmfuzz::Write("install/outside/keep.txt", reinterpret_cast<const uint8_t*>("keep"), 4);
    setenv("KM_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
    platform::RegistryValue path;
    path.bytes = target;
    KM_FUZZ_CHECK(platform::RegistrySet(platform::RegistryRoot::LocalMachine, "software\\kalmund\\Tarvok", "Path", path));

    const Files files = Parse(data, size);
    const std::string patch = root + "/patch";
    if (!WritePatch(patch, files))
        return 0;
    const auto before = Tree(root);

    ResetPatchInstaller();
    platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
        std::vector<std::string>{"Proceed", "OK"}, [](const std::string&) {}));
    const bool installed = InstallPatch(patch.c_str());
    platform::SetDialogFrontEnd(nullptr);
    ResetPatchInstaller();

    // Outside the target folder nothing but the registry file may have changed.
    auto after = Tree(root);
    for (const auto& [name, bytes] : before)
        if (name.rfind("game/", 0) != 0 && name != "registry.ini") {
            KM_FUZZ_CHECK(after.count(name) == 1 && after[name] == bytes);
        }
    for (const auto& [name, bytes] : after)
        KM_FUZZ_CHECK(name.rfind("game", 0) == 0 || before.count(name) == 1 || name == "registry.ini");

    std::string relative;
    bool confined = true;
    for (const auto& file : files)
        confined = confined && CheckStoredName(file.first, relative);
    if (!confined)
        KM_FUZZ_CHECK(!installed && Tree(target).empty());
    if (installed) {
        // Names that meet (the same but for case, or one a folder of another) may replace each
        // other; every other file stands with exactly its bytes.
        std::map<std::string, std::string> expected;
        std::map<std::string, int> folded;
        for (const auto& [name, content] : files) {
            KM_FUZZ_CHECK(CheckStoredName(name, relative));
            expected[relative] = content;
            std::string lower = relative;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            ++folded[lower];
            for (size_t slash = lower.find('/'); slash != std::string::npos; slash = lower.find('/', slash + 1))
                ++folded[lower.substr(0, slash)];
        }
        bool meet = false;
        for (const auto& entry : folded)
            meet = meet || entry.second > 1;
        if (!meet)
            for (const auto& [name, content] : expected)
                KM_FUZZ_CHECK(kmfuzz::ReadAll(target + "/" + name) == content && fs::is_regular_file(target + "/" + name));
    }
    unsetenv("KM_REGISTRY_FILE");
    return 0;
}
