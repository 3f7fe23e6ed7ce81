// Codeparts of a context: adding texts, finding and reading script files, scrambled files.
#include "zaririvo_lib/ScriptCodepart.h"

#include "zaririvo_lib/ScriptContext.h"
#include "kmgen_lib/_file.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

// A name a script may give: relative, and no component leads upwards.
bool isConfinedName(const char* file)
{
    // Separators are unified first, so the tests below have one kind to look for.
    const std::string path = platform::ToSlashes(file);
    if (!path.empty() && path[0] == '/')
        return false;
    if (path.size() >= 2 && path[1] == ':')
        return false;
    size_t start = 0;
    // Compares whole components: "a/../b" is refused at its second one, while "a..b" passes. At
    // the last component end is the path's size, so start moves beyond it and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string withScryExtension(const std::string& path)
{
    std::vector<char> buffer(path.begin(), path.end());
    // Spare room for the new extension, filled with zeros so that the text stays terminated.
    buffer.resize(path.size() + 8, '\0');
    km::ReplaceFileExtension(buffer.data(), buffer.size(), "scry");
    return buffer.data();
}

std::string nameWithoutFolders(const char* file)
{
    const std::string path(file);
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string joinPath(const std::string& folder, const std::string& file)
{
    return folder + "\\" + file;
}

// A readable native file for the path inside the folder, or nothing.
std::optional<std::string> findFile(const std::string& folder, const std::string& relative,
                                    platform::PathScope scope)
{
    const std::string base = folder.empty() ? std::string() : platform::NativePath(folder);
    std::optional<std::string> native = platform::ResolvePath(relative, base, scope);
    if (!native || !platform::IsReadableFile(*native))
        return std::nullopt;
    return native;
}

} // namespace

// Adds the repeated key bytewise, wrapping at 256: 250 with a key byte of 10 becomes 4, and the
// subtraction in UnscrambleBuffer brings back 250. An empty key leaves the buffer as it is.
void ScrambleBuffer(const char* key, char* buffer, size_t count)
{
    const size_t keyLength = std::char_traits<char>::length(key);
    for (size_t i = 0; i < count && keyLength; ++i)
        buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) +
                                      static_cast<unsigned char>(key[i % keyLength]));
}

// The key starts over at its first byte on each call, so the buffer must begin where the scrambled
// one began.
void UnscrambleBuffer(const char* key, char* buffer, size_t count)
{
    const size_t keyLength = std::char_traits<char>::length(key);
    for (size_t i = 0; i < count && keyLength; ++i)
        buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) -
                                      static_cast<unsigned char>(key[i % keyLength]));
}

// Splits at the last separator of either kind: "scripts/main.txt" gives folder "scripts" and name
// "main.txt". The folder matters later, as loadScriptFile looks up names relative to the current
// codepart's folder.
bool CScriptContext::addCodepart(const char* path, const char* text)
{
    auto part = std::make_unique<CScriptCodepart>();
    const std::string fullPath(path ? path : "");
    const size_t cut = fullPath.find_last_of("\\/");
    if (cut == std::string::npos) {
        part->strName = fullPath;
    } else {
        part->strName = fullPath.substr(cut + 1);
        part->strFolder = fullPath.substr(0, cut);
    }
    part->strText = text ? text : "";
    // Points into strText, so it is set after the text. The part lives on the heap behind its
    // pointer, so growth of the codepart list does not move the text.
    part->pReadPos = part->strText.c_str();
    part->lFirstLine = lineTable.getCount();
    codeparts.push_back(std::move(part));
    return true;
}

bool CScriptContext::addDirectCode(const char* text)
{
    // Clearing comes first, as it would otherwise take the new codepart along with the old script.
    clearScript();
    return addCodepart("<direct>", text);
}

void CScriptContext::addIncludeFolder(const char* folder)
{
    includeFolders.emplace_back(folder ? folder : "");
}

// The codeparts work as a stack: the last one not marked done is current, so a file added during
// the reading of another comes before it.
CScriptCodepart* CScriptContext::currentCodepart() const
{
    for (auto it = codeparts.rbegin(); it != codeparts.rend(); ++it)
        if (!((*it)->sFlags & CScriptCodepart::FLAG_DONE))
            return it->get();
    return nullptr;
}

void CScriptContext::dropCurrentCodepart()
{
    for (auto it = codeparts.rbegin(); it != codeparts.rend(); ++it) {
        if (!((*it)->sFlags & CScriptCodepart::FLAG_DONE)) {
            // A reverse iterator's base is the element after the one it designates; stepping once
            // further makes base() name this very codepart. Its text goes with it, so pointers
            // into that text end here.
            codeparts.erase(std::next(it).base());
            return;
        }
    }
}

// Both kinds are read as bytes: a scrambled text is unscrambled before its line ends are
// normalised, so scrambled bytes that happen to form CR LF survive.
bool CScriptContext::readScriptFile(const std::string& nativePath, bool scrambled, std::string& text)
{
    if (!platform::ReadWholeFile(nativePath, text))
        return false;
    if (scrambled) {
        // The key was applied from the first byte after the header, so the header must go before
        // unscrambling. A file shorter than the header becomes an empty text.
        text.erase(0, std::min(text.size(), SCRIPT_SCRAMBLED_HEADER_SIZE));
        UnscrambleBuffer(SCRIPT_SCRAMBLE_KEY, text.data(), text.size());
    }
    platform::StripCarriageReturns(text);
    // The compiler reads the text up to its first zero byte.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return true;
}

bool CScriptContext::loadScriptFile(const char* file, platform::PathScope scope)
{
    if (!file) {
        set("No script-file given...");
        return false;
    }
    // Tests the name as given, before it is joined to a folder.
    if (scope == platform::PathScope::Confined && !isConfinedName(file)) {
        set("script-file '%s' not allowed: only relative paths inside the game's folders...", file);
        return false;
    }

    struct Candidate
    {
        std::string folder;
        std::string relative;
        std::string pathText;
        platform::PathScope scope;
    };
    // Gets at least one entry, since both branches below add one; the error message at the end
    // relies on that for back().
    std::vector<Candidate> candidates;
    const CScriptCodepart* current = currentCodepart();
    if (current && !current->strFolder.empty())
        candidates.push_back({current->strFolder, file, joinPath(current->strFolder, file), scope});
    else
        candidates.push_back({"", file, file, scope});
    const std::string name = nameWithoutFolders(file);
    // Include folders are searched by bare name: "sub/a.txt" is looked for as "a.txt" in each, and
    // confined to the folder whatever scope the caller gave.
    for (const std::string& folder : includeFolders)
        if (!name.empty())
            candidates.push_back({folder, name, joinPath(folder, name), platform::PathScope::Confined});

    for (const Candidate& candidate : candidates) {
        // For each place the plain file is tried before the scrambled one, and both before the
        // next place. A file that is found but cannot be read does not end the search.
        for (bool scrambled : {false, true}) {
            const std::string relative =
                scrambled ? withScryExtension(candidate.relative) : candidate.relative;
            const std::optional<std::string> native = findFile(candidate.folder, relative, candidate.scope);
            if (!native)
                continue;
            std::string text;
            if (!readScriptFile(*native, scrambled, text))
                continue;
            // Registers the path as the script sees it, not the native one, so that its folder
            // serves the names this codepart loads in turn.
            addCodepart((scrambled ? withScryExtension(candidate.pathText) : candidate.pathText).c_str(),
                        text.c_str());
            if (wFlags & FLAG_ECHO_FILES)
                std::printf("%s\n", candidate.pathText.c_str());
            return true;
        }
    }
    set("Cannot find script-file '%s'...", candidates.back().pathText.c_str());
    return false;
}
