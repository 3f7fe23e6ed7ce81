// Numbers for things that scripts and posted commands hold in 32 bits: GUI elements, graphics
// resources, script contexts. A number is never reused while the program runs, so a stale one
// finds nothing instead of something else.
#pragma once
#include <cstddef>
#include <cstdint>

enum class GameHandleKind : uint8_t {
    GuiElement = 1,
    GfxResource = 2,
    ScriptContext = 3,
};

class CGameHandleRegistry
{
public:
    // The first number handed out; numbers stay clear of small integers, and bits 13 and 14 are
    // always clear (every object token of a script value has one of them).
    static constexpr int32_t kFirstHandle = 0x20000001;

    // A new number for the target; 0 for a null target or when the numbers are used up.
    static int32_t add(GameHandleKind kind, void* target);
    static void remove(int32_t handle);
    // Drops every number of the target (call it when the target goes away).
    static void removeTarget(const void* target);
    // The target registered under the number with that kind; null for 0, stale or foreign numbers.
    static void* find(GameHandleKind kind, int32_t handle);
    template <class T> static T* findAs(GameHandleKind kind, int32_t handle)
    {
        return static_cast<T*>(find(kind, handle));
    }
    static size_t count();
};

// A number registered for as long as this object lives.
class CGameHandle
{
public:
    CGameHandle(GameHandleKind kind, void* target) : m_handle(CGameHandleRegistry::add(kind, target)) {}
    ~CGameHandle() { CGameHandleRegistry::remove(m_handle); }
    CGameHandle(const CGameHandle&) = delete;
    CGameHandle& operator=(const CGameHandle&) = delete;

    int32_t get() const { return m_handle; }

private:
    int32_t m_handle;
};
