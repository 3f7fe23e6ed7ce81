// The running program's own file, and marking a written copy of it as a program.
#pragma once
#include <string>

namespace platform {

// A path that opens the file the running program was started from, whatever name it was started by.
std::string OwnProgramFilePath();
// Reads that file.
bool ReadOwnProgramFile(std::string& bytes);

// Gives the file the permissions of a program everyone may run (0755).
bool MakeProgramFile(const std::string& path);

} // namespace platform
