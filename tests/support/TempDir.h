// A scratch folder for one test, removed with everything in it when the test ends; reading files back.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace testsupport {

// The whole file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class TempDir
{
public:
    TempDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kmtest.XXXXXX";
        if (char* made = ::mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        // Read-only folders would stop the removal for a normal user.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes a file below the folder, creating the folders on the way.
    std::string write(const std::string& relative, const std::string& content = "x") const
    {
        const std::string full = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
    std::string mkdir(const std::string& relative) const
    {
        const std::string full = *this / relative;
        std::filesystem::create_directories(full);
        return full;
    }
    std::string read(const std::string& relative) const { return ReadFile(*this / relative); }

private:
    std::string m_path;
};

// A scratch folder that is the working folder while it lives: for code that writes beside itself
// (crash.txt, script files, relative names). The previous working folder comes back at the end.
class TempWorkDir : public TempDir
{
public:
    TempWorkDir()
    {
        std::error_code ec;
        m_previous = std::filesystem::current_path(ec);
        if (!ec && !path().empty()) {
            std::filesystem::current_path(path(), ec);
            m_entered = !ec;
        }
    }
    ~TempWorkDir()
    {
        std::error_code ec;
        if (m_entered)
            std::filesystem::current_path(m_previous, ec);
    }

    // False when the folder could not be made the working folder.
    bool entered() const { return m_entered; }

private:
    std::filesystem::path m_previous;
    bool m_entered = false;
};

} // namespace testsupport
