// The seam check: every slot of the hook structs a running game needs is filled by the time its
// main loop starts; the check names the empty ones. The frame's steps (FrameHooks.h) are listed
// slot by slot here, the hook structs of higher folders beside their struct (CheckObjectHooks,
// objects/store/ObjectHooks.h); the start-up steps (StartupHooks.h) are checked where they run.
#pragma once
#include <string>
#include <vector>

// Collects the names of one hook struct's empty slots ("FrameHooks.window.gameExit").
class SeamCheck
{
public:
    explicit SeamCheck(std::string owner);
    template <class Slot>
    void slot(const char* name, const Slot& s)
    {
        note(name, static_cast<bool>(s));
    }
    // A declared step that no subsystem fills yet: listed, so the table stays whole, but not
    // counted as empty.
    void unowned(const char* name);
    const std::vector<std::string>& empty() const { return m_empty; }
    const std::vector<std::string>& unowned() const { return m_unowned; }

private:
    void note(const char* slot, bool filled);
    std::string m_owner;
    std::vector<std::string> m_empty;
    std::vector<std::string> m_unowned;
};

// The frame's steps and command effects nobody filled.
std::vector<std::string> EmptyFrameHookSlots();
// The frame's steps no subsystem owns yet (skipped by the frames and by the check).
std::vector<std::string> UnownedFrameHookSlots();
// "[E] seams: <n> empty slots: <names>" over the frame's steps and the other structs' empty slots,
// and a line end; empty when every slot is filled.
std::string EmptySeamSlotsLine(const std::vector<std::string>& others = {});
