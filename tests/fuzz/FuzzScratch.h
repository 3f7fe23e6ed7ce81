// A scratch folder per fuzz process for readers that take file names, removed at exit.
#pragma once
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kmfuzz {

inline const std::string& ScratchFolder()
{
    // Kept for the whole process: the exit handler still needs the name after statics are gone.
    static const std::string* path = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* made = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/km-fuzz-XXXXXX");
        if (!mkdtemp(made->data()))
            KmFuzzFail(__FILE__, __LINE__, "mkdtemp");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return made;
    }();
    return *path;
}

inline std::string Write(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + "/" + name;
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    KM_FUZZ_CHECK(f != nullptr);
    KM_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    return path;
}

inline std::string ReadAll(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

} // namespace kmfuzz
