// A copy of the demo installation for a test to damage or add to: without the logs of earlier
// runs, with or without the intro videos; the program is linked when the file system allows it,
// so a copy stays cheap.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testsupport {

inline void CopyDemoInstallation(const std::string& source, const std::string& target, bool withVideos)
{
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), source);
        const std::string name = relative.generic_string();
        // The intro videos lie in "video"; "video-settings*.txt" are settings every copy keeps.
        const bool video = name == "video" || name.rfind("video/", 0) == 0;
        if (name.rfind("TK", 0) == 0 || (!withVideos && video))
            continue;
        const fs::path out = fs::path(target) / relative;
        if (it->is_directory()) {
            fs::create_directories(out);
            continue;
        }
        fs::create_directories(out.parent_path());
        std::error_code ec;
        if (name == "Tarvok")
            fs::create_hard_link(it->path(), out, ec);
        if (name != "Tarvok" || ec)
            fs::copy_file(it->path(), out);
    }
}

// Points the copy's "Tarvok.ini" at the session ports of a test's server; false when a key is
// missing.
inline bool SetInstallationPorts(const std::string& install, int tcpPort, int udpPort)
{
    std::stringstream text;
    text << std::ifstream(install + "/Tarvok.ini", std::ios::binary).rdbuf();
    std::string ini = text.str();
    for (const auto& [key, port] : {std::pair{std::string("portSession="), tcpPort}, {std::string("portUdp="), udpPort}}) {
        const size_t at = ini.find(key);
        if (at == std::string::npos)
            return false;
        ini.replace(at + key.size(), ini.find('\n', at) - at - key.size(), std::to_string(port));
    }
    std::ofstream(install + "/Tarvok.ini", std::ios::binary | std::ios::trunc) << ini;
    return true;
}

// True when the demo installation holds the built level "demo" (item data base, level ini and
// objects).
inline bool DemoLevelBuilt(const std::string& demo)
{
    namespace fs = std::filesystem;
    return fs::exists(demo + "/tkdb.idb") && fs::exists(demo + "/Levels/demo.ini") &&
           fs::exists(demo + "/Levels/demo.OBD");
}

// A text's lines without their line ends.
inline std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace testsupport
