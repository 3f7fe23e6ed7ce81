// A 256-entry key-down table; atomic because the sound thread and the window layer may touch it.
#include "platform/KeyState.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_keyDown[256];
}

void SetKeyDown(int virtualKey, bool down)
{
    if (virtualKey >= 0 && virtualKey < 256)
        g_keyDown[virtualKey].store(down, std::memory_order_relaxed);
}

bool IsVirtualKeyDown(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < 256 && g_keyDown[virtualKey].load(std::memory_order_relaxed);
}

void ReleaseAllKeys()
{
    for (auto& k : g_keyDown)
        k.store(false, std::memory_order_relaxed);
}

} // namespace platform
