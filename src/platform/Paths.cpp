// Path resolution with letter-case matching and confinement, wildcard matching and sorted listings.
#include "platform/Paths.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Empty parts and "." are dropped, so "a//./b/" gives "a" and "b". ".." is kept, because
// ResolvePath has to see it to refuse it in a confined path.
std::vector<std::string> SplitComponents(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// An empty folder must give the bare name: putting a '/' in front would turn a relative path into
// an absolute one.
std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    if (folder.back() == '/')
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// Looks at the entry itself rather than through a link, so a dangling symbolic link still counts
// as existing.
bool EntryExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The name inside the folder that equals the wanted one without regard to case, or "".
std::string FindNoCase(const std::string& folder, std::string_view wanted)
{
    for (const FolderEntry& entry : ListFolder(folder.empty() ? std::string(".") : folder))
        if (EqualNoCase(entry.name, wanted))
            return entry.name;
    return {};
}

// The absolute path with every symbolic link followed, dangling ones included (a file created
// through a dangling link lands where the link points); missing parts are taken as written.
std::optional<fs::path> FollowLinks(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
    if (ec)
        return std::nullopt;
    std::vector<std::string> pending;
    for (const fs::path& part : absolute.relative_path())
        pending.push_back(part.string());
    // The list serves as a stack whose back is the next component, so the parts of a link's target
    // can be put in front of the rest of the path.
    std::reverse(pending.begin(), pending.end());

    fs::path current = "/";
    int linksFollowed = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        // Links before this point are already resolved, so ".." climbs from the real folder and
        // not from the one that holds the link. The parent of "/" is "/" itself.
        if (part == "..") {
            current = current.parent_path();
            continue;
        }
        fs::path next = current / part;
        if (!fs::is_symlink(fs::symlink_status(next, ec))) {
            current = next;
            continue;
        }
        // Stops cycles such as two links that point to each other: the 41st link gives nullopt,
        // which IsInsideFolder answers with false.
        if (++linksFollowed > 40)
            return std::nullopt;
        fs::path target = fs::read_symlink(next, ec);
        if (ec)
            return std::nullopt;
        // A relative target goes on from the folder that holds the link, which current still
        // names. With "/g/link" pointing to "../out", current is "/g", ".." takes it to "/" and
        // the result is "/out".
        if (target.is_absolute())
            current = "/";
        std::vector<std::string> targetParts;
        for (const fs::path& t : target.relative_path())
            targetParts.push_back(t.string());
        // Pushed last part first, so the target's first part is the next one popped.
        for (auto it = targetParts.rbegin(); it != targetParts.rend(); ++it)
            pending.push_back(*it);
    }
    return current;
}

// Walks both strings once and remembers only the latest '*'. For "*ab" and "aab" the star first
// takes nothing, 'b' then fails against the second 'a', the star takes one 'a', and "ab" matches
// the rest.
bool GlobMatch(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // Mismatch after a star: the star takes one more character of the name, and matching
            // resumes just behind the star.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so stars left over match nothing: "a*" takes "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string ToSlashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::optional<std::string> ResolvePath(std::string_view path, std::string_view base, PathScope scope)
{
    const std::string slashed = ToSlashes(path);
    const bool absolute = !slashed.empty() && slashed[0] == '/';
    // Catches both "C:/x" and "c:x". Only confined paths are refused for it; in a trusted path
    // "C:" is an ordinary component.
    const bool drive = slashed.size() >= 2 && slashed[1] == ':' &&
                       ((slashed[0] >= 'A' && slashed[0] <= 'Z') || (slashed[0] >= 'a' && slashed[0] <= 'z'));
    const std::vector<std::string> parts = SplitComponents(slashed);
    if (scope == PathScope::Confined) {
        if (absolute || drive)
            return std::nullopt;
        // Refused wherever it stands, even in "a/../b", which would stay inside the base.
        if (std::find(parts.begin(), parts.end(), "..") != parts.end())
            return std::nullopt;
    }

    // An absolute path ignores the base.
    std::string current = absolute ? std::string("/") : std::string(base);
    bool missing = false;
    for (const std::string& part : parts) {
        std::string next = Join(current, part);
        // After the first missing component the rest are kept as written. With "Data" in the base
        // "/g" and nothing like "new" inside it, "data/new/X" becomes "/g/Data/new/X". ".." is not
        // looked up, since listings leave it out.
        if (!missing && part != ".." && !EntryExists(next)) {
            const std::string match = FindNoCase(current, part);
            if (match.empty())
                missing = true;
            else
                next = Join(current, match);
        }
        current = std::move(next);
    }

    // The checks on the text cannot see symbolic links, so the finished path is tested with its
    // links followed.
    if (scope == PathScope::Confined && !IsInsideFolder(current, std::string(base)))
        return std::nullopt;
    return current;
}

std::string NativePath(std::string_view path)
{
    // Dereferencing needs no check: ResolvePath returns nullopt only for confined paths.
    return *ResolvePath(path, "", PathScope::Trusted);
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    const std::optional<fs::path> real = FollowLinks(path);
    const std::optional<fs::path> realFolder = FollowLinks(folder);
    if (!real || !realFolder)
        return false;
    // Compares whole components, so "/data2" is not inside "/data", as a comparison of string
    // prefixes would have it.
    auto it = real->begin();
    for (const fs::path& part : *realFolder) {
        if (part.empty())
            continue; // the trailing empty element of a path ending in '/'
        if (it == real->end() || *it != part)
            return false;
        ++it;
    }
    return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // "readme." takes "README" but not "readme.txt". The patterns "." and ".." do not enter this
    // branch and are compared as they are.
    if (pattern.size() > 1 && pattern.back() == '.' && pattern != "..") {
        // "*." and "name.": only names without an extension.
        if (name.find('.') != std::string_view::npos)
            return false;
        return GlobMatch(pattern.substr(0, pattern.size() - 1), name);
    }
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        GlobMatch(pattern.substr(0, pattern.size() - 2), name))
        return true; // "*.*" also takes names that have no '.' at all
    return GlobMatch(pattern, name);
}

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec)
        return entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        FolderEntry entry;
        entry.name = it->path().filename().string();
        // An error here does not end the listing: the entry is kept, and the next increment sets
        // ec afresh.
        const fs::file_status status = it->symlink_status(ec);
        entry.isLink = fs::is_symlink(status);
        entry.isFolder = fs::is_directory(status);
        entries.push_back(std::move(entry));
    }
    // FindNoCase returns the first match in this order, so "SAVE" wins over "Save" on every run.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace platform
