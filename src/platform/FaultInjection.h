// Test seams that make one step fail on purpose, so tests can show what the program does then.
#pragma once
#include <cstdio>
#include <functional>

namespace platform {

// Throws std::runtime_error("injected exception at <point>") when the environment variable
// KM_INJECT_THROW names this point; does nothing otherwise. Programs call it once at their top.
void ThrowIfInjected(const char* point);

// The steps of writing a file: creating it, each write, flushing buffered bytes (closing), syncing
// it or its folder to disk, renaming it into place.
enum class WriteStep { Open, Write, Flush, Sync, Rename };

// Sees every step of every file write of the process before it is taken; true makes that step fail
// as the system call would. Without a hook (the default) nothing fails.
using WriteFaultHook = std::function<bool(WriteStep step)>;
void SetWriteFaultHook(WriteFaultHook hook);
bool WriteStepFails(WriteStep step);
// What a failed flush costs a file: the bytes written to it are lost (it is emptied).
void LoseWrittenBytes(std::FILE* file);
void LoseWrittenBytes(int fd);

} // namespace platform
