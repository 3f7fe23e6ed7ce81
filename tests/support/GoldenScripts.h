// Golden scripts: NAME.script files beside the NAME.out their run must print, listed in name
// order so every machine runs them in the same order; test names are the script names.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> GoldenScriptNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".script")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// For INSTANTIATE_TEST_SUITE_P: each case is named after its script.
struct GoldenScriptName
{
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return info.param;
    }
};

} // namespace testsupport
