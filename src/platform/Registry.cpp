// The registry as one text file: "[HKLM\sub\key]" sections with "name=type:data" lines.
#include "platform/Registry.h"
#include "platform/TextCase.h"

#include "platform/FileReplace.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {
namespace {
// Keeps registry keys and values in one text file that is parsed whole on each call. RegistryGet
// parses the file and searches the result; RegistrySet does the same under a file lock, changes
// one value and writes everything back through Format. KeyPath turns a root and subkey into the
// one path under which a section is stored and looked up. Parse and Format must stay each other's
// inverse, as must Escape and Unescape, or a single write would damage values it did not mean to
// touch.
struct Value
{
    std::string name;
    RegistryValue value;
};

struct Key
{
    std::string path; // "HKLM\software\kalmund\Tarvok"
    std::vector<Value> values;
};

// "software\\\\kalmund\\Tarvok\\" and "Software\\Kalmund\\Tarvok" name the same key.
std::string KeyPath(RegistryRoot root, std::string_view subkey)
{
    std::string path = root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
    size_t i = 0;
    while (i < subkey.size()) {
        const size_t end = std::min(subkey.find('\\', i), subkey.size());
        if (end > i) {
            path += '\\';
            path.append(subkey.substr(i, end - i));
        }
        i = end + 1;
    }
    return path;
}

const char kHex[] = "0123456789abcdef";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = FoldCase(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes that would break the line structure are written as %HH.
std::string Escape(std::string_view text, bool isName)
{
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // '%' must be escaped too, or a stored "%41" would come back as "A". Names also escape
        // '=', where Parse splits the line, and the characters that mark a header or a comment at
        // the start of a line.
        const bool escaped =
            c < 0x20 || c == 0x7F || c == '%' || (isName && (c == '=' || c == '[' || c == ']' || c == ';'));
        if (escaped) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits behind it stays as it is, so "100%" written by hand reads
        // as "100%".
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string HexBytes(std::string_view bytes)
{
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// On failure out may hold the bytes parsed so far; the callers then discard the value.
bool ParseHexBytes(std::string_view text, std::string& out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string FormatValue(const RegistryValue& v)
{
    if (v.type == RegistryType::String)
        return "sz:" + Escape(v.bytes, false);
    // The dword form has room for exactly four bytes; a Dword of another length is written as hex
    // below.
    if (v.type == RegistryType::Dword && v.bytes.size() == 4) {
        uint32_t n = 0;
        // The bytes are stored lowest first, so the loop starts at the last one: 0a 00 00 00
        // becomes dword:0000000a.
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(v.bytes[i]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        return buf;
    }
    return "hex:" + HexBytes(v.bytes);
}

bool ParseValue(std::string_view text, RegistryValue& v)
{
    if (text.substr(0, 3) == "sz:") {
        v.type = RegistryType::String;
        v.bytes = Unescape(text.substr(3));
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        std::string be;
        // All eight digits are required, so "dword:a" is rejected and the line is dropped.
        if (!ParseHexBytes(text.substr(6), be) || be.size() != 4)
            return false;
        v.type = RegistryType::Dword;
        // The text has the highest byte first; reversing it restores the stored order, 0000000a to
        // 0a 00 00 00.
        v.bytes.assign(be.rbegin(), be.rend());
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        v.type = RegistryType::Binary;
        return ParseHexBytes(text.substr(4), v.bytes);
    }
    return false;
}

// Lines that are not understood are dropped; the file is ours and rewritten whole.
std::vector<Key> Parse(const std::string& text)
{
    std::vector<Key> keys;
    for (const TextLine& textLine : SplitTextLines(text)) {
        const std::string_view line = textLine.text;
        // Comments are not kept in the result, so the next RegistrySet writes the file without
        // them.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close == std::string_view::npos || close == 0)
                continue;
            keys.push_back(Key{Unescape(line.substr(1, close - 1)), {}});
            continue;
        }
        const size_t eq = line.find('=');
        // A value line before the first header has no key to belong to; the check also keeps
        // keys.back() below valid.
        if (keys.empty() || eq == std::string_view::npos)
            continue;
        Value v;
        // The first '=' ends the name, because Escape writes one inside a name as %3d; further
        // ones belong to the data.
        v.name = Unescape(line.substr(0, eq));
        if (ParseValue(line.substr(eq + 1), v.value))
            keys.back().values.push_back(std::move(v));
    }
    return keys;
}

std::string Format(const std::vector<Key>& keys)
{
    std::string out = "; Registry of Tarvok and kmpatcher: one section per key, values as name=type:data.\n";
    for (const Key& k : keys) {
        out += "\n[" + Escape(k.path, true) + "]\n";
        for (const Value& v : k.values)
            out += Escape(v.name, true) + "=" + FormatValue(v.value) + "\n";
    }
    return out;
}

// Returns the first match as a pointer into the vector, which is valid until the vector grows.
Key* FindKey(std::vector<Key>& keys, std::string_view path)
{
    for (Key& k : keys)
        if (EqualNoCase(k.path, path))
            return &k;
    return nullptr;
}
} // namespace

std::string RegistryFilePath()
{
    // A variable that is set but empty counts as not set, here and for the two below; without HOME
    // the path starts at the current directory.
    if (const char* file = std::getenv("KM_REGISTRY_FILE"); file && *file)
        return file;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/kalmund/registry.ini";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/kalmund/registry.ini";
}

bool RegistryGet(RegistryRoot root, std::string_view subkey, std::string_view name, RegistryValue& out)
{
    std::string text;
    if (!ReadWholeFile(RegistryFilePath(), text))
        return false;
    std::vector<Key> keys = Parse(text);
    const Key* key = FindKey(keys, KeyPath(root, subkey));
    if (!key)
        return false;
    for (const Value& v : key->values) {
        if (EqualNoCase(v.name, name)) {
            // out is written on a match alone, so a caller's preset default survives a false
            // result.
            out = v.value;
            return true;
        }
    }
    return false;
}

bool RegistrySet(RegistryRoot root, std::string_view subkey, std::string_view name,
                 const RegistryValue& value)
{
    const std::string file = RegistryFilePath();
    // The lock has to come before the read. Otherwise two writers could both start from the old
    // text, and the second replacement would drop the first one's value.
    FileLock lock(file);
    if (!lock.locked())
        return false;
    std::string text;
    std::error_code ec;
    // A missing file is an empty registry; one that exists but cannot be read must not be replaced.
    if (!ReadWholeFile(file, text) && std::filesystem::exists(file, ec))
        return false;
    std::vector<Key> keys = Parse(text);
    const std::string path = KeyPath(root, subkey);
    Key* key = FindKey(keys, path);
    if (!key) {
        keys.push_back(Key{path, {}});
        // push_back may move the keys, so the pointer is taken after it.
        key = &keys.back();
    }
    bool replaced = false;
    for (Value& v : key->values) {
        if (EqualNoCase(v.name, name)) {
            // Just the data and type change; the name keeps the spelling it was first stored with.
            v.value = value;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        key->values.push_back(Value{std::string(name), value});
    return ReplaceFileAtomically(file, Format(keys));
}

} // namespace platform
