// Where the sound and video code writes its log lines; stderr until the shell installs its log.
#pragma once
#include <functional>

void SetMediaLogHook(std::function<void(const char*)> hook);
// Formats a bounded line and sends it to the hook.
void MediaLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
