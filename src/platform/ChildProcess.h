// Running a program to its end with its input and output in files, for its exit status.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Runs argv[0] (a path; no shell, no search) with the arguments, standard input read from
// inputPath and standard output and error written to outputPath (created or truncated), waits
// for it and returns its exit status; -1 when it could not be started or did not exit normally.
int RunToCompletion(const std::vector<std::string>& argv, const std::string& inputPath,
                    const std::string& outputPath);

} // namespace platform
