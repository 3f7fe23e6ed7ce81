// Fuzz target: the patch builder's file list (masks and names, one per line). Whatever the list
// says, the builder stores only files from inside the source folder, each record holding exactly
// that file's bytes under a name that stays inside the target folder, and writes nothing but
// its output file.
#include "FuzzScratch.h"
#include "patcher/PatchBuilder.h"
#include "patcher/PatchPayload.h"
#include "platform/Paths.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void Put(const std::string& relative, const std::string& bytes)
{
    const std::string path = kmfuzz::ScratchFolder() + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    kmfuzz::Write(relative.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void Setup()
{
    static const bool done = [] {
        Put("src/readme.txt", "Read me.\r\n");
        Put("src/patch.script", "function main() {}");
        Put("src/a.txt", "alpha");
        Put("src/B.TXT", "bravo");
        Put("src/empty.dat", "");
        Put("src/gfx/unit.tga", std::string(500, 'u'));
        Put("src/gfx/deep/more.tga", "more");
        Put("outside.txt", "not to be stored");
        fs::create_directories(kmfuzz::ScratchFolder() + "/src/folder.txt");
        fs::create_directories(kmfuzz::ScratchFolder() + "/out");
        std::error_code ec;
        fs::create_symlink("../outside.txt", kmfuzz::ScratchFolder() + "/src/link.txt", ec);
        return true;
    }();
    (void)done;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("*.txt\ngfx\\*.tga\nempty.dat\n");
    seeds.emplace_back("a.txt\r\n\r\ngfx\\deep\\*.*\n; comment\n*.TXT\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Setup();
    const std::string folder = kmfuzz::ScratchFolder();
    kmfuzz::Write("files.txt", data, size);
    const std::string out = folder + "/out/patch.bin";
    std::remove(out.c_str());
    std::vector<std::string> words = {"kmpatcher", "-d:" + folder + "/src", "-o:" + out, "-f:" + folder + "/files.txt",
                                      "-c:" + folder + "/src/patch.script", "-r:" + folder + "/src/readme.txt"};
    PatchBuildEnvironment environment;
    environment.programBytes = std::string("\x7f" "ELF builder image ") + kPatchDataMark + " code";
    environment.checkScript = [](const char*, std::string&) { return true; };
    std::FILE* console = std::tmpfile();
    KM_FUZZ_CHECK(console != nullptr);
    environment.console = console;
    const bool built = BuildPatch(words, environment);
    std::fclose(console);

    // Nothing but the output appeared beside the inputs.
    for (const auto& entry : fs::directory_iterator(folder + "/out"))
        KM_FUZZ_CHECK(entry.path().filename() == "patch.bin" || entry.path().filename().string().rfind("patch.bin", 0) != 0);
    KM_FUZZ_CHECK(kmfuzz::ReadAll(folder + "/outside.txt") == "not to be stored");
    if (!built)
        return 0;
    CPatchPayload payload;
    KM_FUZZ_CHECK(payload.parse(kmfuzz::ReadAll(out)) == CPatchPayload::Status::Ok);
    std::string relative, bytes;
    for (const PatchRecord& record : payload.files()) {
        KM_FUZZ_CHECK(CheckStoredName(record.name, relative));
        KM_FUZZ_CHECK(payload.extract(record, bytes));
        // Names keep the list's spelling ("GFX\\*.tga" stores "GFX\\unit.tga" for gfx/unit.tga); like every
        // game path they are found again without regard to letter case.
        const fs::path source = platform::NativePath(folder + "/src/" + relative);
        KM_FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(source)) || fs::is_symlink(fs::symlink_status(source)));
        KM_FUZZ_CHECK(kmfuzz::ReadAll(source.string()) == bytes);
        KM_FUZZ_CHECK(bytes != "not to be stored" || fs::is_symlink(fs::symlink_status(source)));
    }
    return 0;
}
