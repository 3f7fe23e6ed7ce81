// Keyboard shortcut sets: held key combinations posted as numbered actions.
#pragma once
#include "kmgen_lib/csb.h"
#include "kmgen_lib/ShortcutBinding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CShortcutSet : public km::CShortcutSetKeys
{
public:
    // Serialised form: uint16 id, 256-byte key mask, int32 count, count 20-byte records.
    static constexpr size_t kHeaderSize = 2 + 256 + 4;

    virtual ~CShortcutSet() = default;
    // Posts the actions of the held combination's bindings (class = the set's id).
    virtual void process(int32_t elapsedTicks);
    virtual bool save(km::csb& out) const;
    // Refuses (false, the set unchanged) data that is short, counts more records than it holds,
    // or has a combination whose keys are not ascending with zeros only at the end.
    virtual bool load(const uint8_t* data, size_t size);

    // The held masked keys, lowest codes first, at most four, packed like a binding's keys.
    uint32_t getPressed() const;
    bool isActionPressed(uint16_t action) const;
    uint16_t getAssignedAction(uint32_t combination) const;
    uint32_t getForAction(uint16_t action) const;
    void removeAction(uint16_t action);
    void addBinding(const km::CShortcutBinding& binding);
    void updateKeyMask();
    void clear();

    std::vector<km::CShortcutBinding> bindings;
    uint32_t lastCombo = 0;
};

// Packs up to four key codes the way a binding stores them.
uint32_t PackKeys(const uint8_t keys[4]);

// The seven sets.
extern CShortcutSet g_GameShortcuts;
extern CShortcutSet g_CursorShortcuts;
extern CShortcutSet g_DeveloperShortcuts;
extern CShortcutSet g_ConfirmShortcuts;
extern CShortcutSet g_ModifierQueryShortcuts;
extern CShortcutSet g_TemplateShortcuts;
extern CShortcutSet g_ModifierShortcuts;

constexpr uint16_t SHORTCUT_EVENT_CLASS = 50;
