// Registry values and the current ini file and section.
#include "kmgen_lib/SysHelpers.h"

#include "kmgen_lib/TextBuffer.h"

#include "platform/Paths.h"
#include "platform/ProfileFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace km {
namespace {
// Reads and writes registry values and ini entries through the platform layer, after checking
// arguments and size limits. IniSetFile and IniSetSection fill static buffers that the later ini
// calls depend on, so they come first; with no file set, writes fail and reads give an empty text.
// Numbers travel as decimal text through the string calls, and the section list is built anew from
// the file on each request.
constexpr size_t kRegistryBufferSize = 1024;
constexpr size_t kSectionListSize = 4096;

char g_iniFile[1024];
char g_iniSection[256];
// As large as the whole section list, so a name taken from that list is not cut.
char g_sectionName[kSectionListSize];

// A name too long for the buffer is cut and still terminated. Null becomes the empty text, which
// for the file means that none is set.
void CopyName(char* to, size_t size, const char* name)
{
    std::snprintf(to, size, "%s", name ? name : "");
}

std::string IniPath()
{
    return g_iniFile[0] ? platform::NativePath(g_iniFile) : std::string();
}

// The section names as one text separated by byte 1, cut like a 4096-byte name list.
std::string SectionList()
{
    std::string list;
    if (!g_iniFile[0])
        return list;
    for (const std::string& name : platform::ProfileSectionNames(IniPath())) {
        // The 2 covers this name's separator and one closing byte, so a first name of 4094
        // characters fits and one of 4095 does not. The first name that does not fit ends the
        // list, even if a shorter one follows.
        if (list.size() + name.size() + 2 > kSectionListSize)
            break;
        list += name;
        list += '\1';
    }
    return list;
}

// Clamps instead of wrapping where long is wider than 32 bits: "99999999999" gives 2147483647.
int32_t DecimalValue(const char* text)
{
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
} // namespace

_string ReadRegistryString(platform::RegistryRoot root, const char* subkey, const char* valueName)
{
    platform::RegistryValue value;
    if (!subkey || !platform::RegistryGet(root, subkey, valueName ? valueName : "", value))
        return _string("");
    // A string value also counts its terminator: 1023 characters need 1024 bytes and pass, 1024
    // characters are refused. Other types may fill all 1024 bytes.
    const size_t needed = value.bytes.size() + (value.type == platform::RegistryType::String ? 1 : 0);
    if (needed > kRegistryBufferSize)
        return _string("");
    // Whatever the value's type, its bytes up to the first zero are the text.
    return _string(std::string(value.bytes.c_str()).c_str());
}

bool WriteRegistryString(const char* text, platform::RegistryRoot root, const char* subkey,
                         const char* valueName)
{
    if (!subkey)
        return false;
    return platform::RegistrySet(root, subkey, valueName ? valueName : "",
                                 platform::RegistryValue{platform::RegistryType::String, text ? text : ""});
}

void IniSetFile(const char* name)
{
    CopyName(g_iniFile, sizeof g_iniFile, name);
}

void IniSetSection(const char* name)
{
    CopyName(g_iniSection, sizeof g_iniSection, name);
}

bool IniWriteString(const char* key, const char* value)
{
    if (!g_iniFile[0])
        return false;
    // A null key deletes the current section, a null value the key.
    return platform::ProfileWriteString(IniPath(), g_iniSection, key, value);
}

uint32_t IniReadString(const char* key, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    // The buffer is terminated here too, because IniReadInt and IniReadShort parse it without
    // looking at the returned length.
    if (!g_iniFile[0] || !key) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<uint32_t>(platform::ProfileReadString(IniPath(), g_iniSection, key, "", buffer, size));
}

bool IniWriteInt(const char* key, int32_t value)
{
    // The longest value, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return IniWriteString(key, text);
}

int32_t IniReadInt(const char* key, int32_t& out)
{
    char text[256];
    IniReadString(key, text, sizeof text);
    out = DecimalValue(text);
    return out;
}

int16_t IniReadShort(const char* key, int16_t& out)
{
    char text[256];
    IniReadString(key, text, sizeof text);
    // Clamped to 32 bits first, then cut to the low 16: a stored 40000 comes back as -25536.
    out = static_cast<int16_t>(DecimalValue(text));
    return out;
}

int32_t IniCountSections()
{
    // The separator after the last name adds no field. Merging is on here and in
    // IniGetSectionName, so count and index agree.
    return TextCountFields(SectionList().c_str(), '\1', true);
}

const char* IniGetSectionName(int32_t index)
{
    // The list is a temporary that ends with this statement, so the name is copied into the static
    // buffer before its pointer is returned.
    return TextGetField(g_sectionName, SectionList().c_str(), index, '\1', true, sizeof g_sectionName);
}

} // namespace km
