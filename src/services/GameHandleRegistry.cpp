// The handle registry: increasing numbers, each bound to one target and kind until removed.
#include "services/GameHandleRegistry.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Entry
{
    GameHandleKind kind;
    void* target;
};

constexpr int64_t kTokenPoolBits = 0x6000;

struct Registry
{
    std::mutex lock;
    std::unordered_map<int32_t, Entry> entries;
    int64_t next = CGameHandleRegistry::kFirstHandle;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

int32_t CGameHandleRegistry::add(GameHandleKind kind, void* target)
{
    if (!target)
        return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Numbers with bit 13 or 14 set are skipped: object tokens always have one of them, so an
    // object value never takes a handle for an object and the reverse.
    if (r.next & kTokenPoolBits)
        r.next = (r.next | 0x7FFF) + 1;
    if (r.next > INT32_MAX)
        return 0;
    const auto handle = static_cast<int32_t>(r.next++);
    r.entries.emplace(handle, Entry{kind, target});
    return handle;
}

void CGameHandleRegistry::remove(int32_t handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.entries.erase(handle);
}

void CGameHandleRegistry::removeTarget(const void* target)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.entries.begin(); it != r.entries.end();) {
        if (it->second.target == target)
            it = r.entries.erase(it);
        else
            ++it;
    }
}

void* CGameHandleRegistry::find(GameHandleKind kind, int32_t handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(handle);
    if (it == r.entries.end() || it->second.kind != kind)
        return nullptr;
    return it->second.target;
}

size_t CGameHandleRegistry::count()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.entries.size();
}
