// The own program file through /proc/self/exe, and program permissions.
#include "platform/ProgramImage.h"

#include "platform/FileReplace.h"

#include <sys/stat.h>

namespace platform {

std::string OwnProgramFilePath()
{
    return "/proc/self/exe";
}

bool ReadOwnProgramFile(std::string& bytes)
{
    return ReadWholeFile(OwnProgramFilePath(), bytes);
}

bool MakeProgramFile(const std::string& path)
{
    return ::chmod(path.c_str(), 0755) == 0;
}

} // namespace platform
