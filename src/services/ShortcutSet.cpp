// Shortcut sets: polling the held keys, firing and repeating bindings, the stored form.
#include "services/ShortcutSet.h"

#include "kmgen_lib/ByteCodec.h"
#include "platform/KeyState.h"
#include "services/EventDispatcher.h"

#include <algorithm>
#include <cstring>

// Polls the keyboard and posts the actions bound to the held key combination as events whose class
// is the set's id. Polling and querying both start from getPressed, which sees only keys marked in
// keyMask, so after addBinding or removeAction the owner has to run updateKeyMask before a new key
// counts. A combination is compared as one packed 32-bit number, which works because keys are
// gathered and stored in ascending order. process remembers the last combination so that a held
// one fires once unless its binding repeats. save and load carry the id, the mask and the
// bindings, but not the polling state.
CShortcutSet g_GameShortcuts;
CShortcutSet g_CursorShortcuts;
CShortcutSet g_DeveloperShortcuts;
CShortcutSet g_ConfirmShortcuts;
CShortcutSet g_ModifierQueryShortcuts;
CShortcutSet g_TemplateShortcuts;
CShortcutSet g_ModifierShortcuts;

// The first key lands in the lowest byte: keys 17, 65, 0, 0 give 17 + 65 * 256 = 16657.
uint32_t PackKeys(const uint8_t keys[4])
{
    return static_cast<uint32_t>(keys[0]) | (static_cast<uint32_t>(keys[1]) << 8) |
           (static_cast<uint32_t>(keys[2]) << 16) | (static_cast<uint32_t>(keys[3]) << 24);
}

namespace {

// getPressed yields keys in ascending order, so a stored combination in another order could never
// match. Keys 16, 65, 0, 0 pass; 65, 16, 0, 0 and 16, 0, 65, 0 fail, and so does a repeated key.
bool KeysWellFormed(const uint8_t keys[4])
{
    int i = 0;
    while (i < 4 && keys[i] != 0) {
        if (i > 0 && keys[i] <= keys[i - 1])
            return false;
        ++i;
    }
    for (; i < 4; ++i)
        if (keys[i] != 0)
            return false;
    return true;
}

} // namespace

uint32_t CShortcutSet::getPressed() const
{
    uint8_t keys[4] = {};
    int n = 0;
    // Going up through the codes gives the ascending order that bindings use. With five masked
    // keys held, the highest one is left out.
    for (int vk = 0; vk < 256 && n < 4; ++vk)
        if (keyMask[vk] && platform::IsVirtualKeyDown(vk))
            keys[n++] = static_cast<uint8_t>(vk);
    return PackKeys(keys);
}

void CShortcutSet::process(int32_t elapsedTicks)
{
    const uint32_t combo = getPressed();
    if (combo == 0) {
        // Forgetting the combination on release lets the same keys fire again at the next press.
        lastCombo = 0;
        return;
    }
    // The whole list is walked, so several bindings of one combination all fire, the most recently
    // added first.
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
        if (it->keyCode() != combo)
            continue;
        km::_cyclicCounter& repeat = it->repeat;
        // A repeating binding posts once per wrap of its counter, so three wraps in one long poll
        // post three events. Others post only when the combination differs from the last poll.
        if (repeat.position != -1 && repeat.period > 0) {
            const int16_t wraps = repeat.advance(elapsedTicks);
            for (int16_t i = 0; i < wraps; ++i)
                GetEventDispatcher().postInts(static_cast<int16_t>(usId), it->usActionId, 0, 0);
        } else if (lastCombo != combo) {
            GetEventDispatcher().postInts(static_cast<int16_t>(usId), it->usActionId, 0, 0);
        }
    }
    // Stored after the loop, so that each binding of the combination is compared with the previous
    // poll.
    lastCombo = combo;
}

bool CShortcutSet::isActionPressed(uint16_t action) const
{
    const uint32_t combo = getPressed();
    if (combo == 0)
        return false;
    // The first binding of the action decides; a second combination for the same action is not
    // looked at.
    for (const auto& b : bindings)
        if (b.usActionId == action)
            return b.keyCode() == combo;
    return false;
}

uint16_t CShortcutSet::getAssignedAction(uint32_t combination) const
{
    for (const auto& b : bindings)
        if (b.keyCode() == combination)
            return b.usActionId;
    return 0;
}

uint32_t CShortcutSet::getForAction(uint16_t action) const
{
    for (const auto& b : bindings)
        if (b.usActionId == action)
            return b.keyCode();
    return 0;
}

void CShortcutSet::removeAction(uint16_t action)
{
    std::erase_if(bindings, [&](const km::CShortcutBinding& b) { return b.usActionId == action; });
}

void CShortcutSet::addBinding(const km::CShortcutBinding& binding)
{
    bindings.push_back(binding);
}

void CShortcutSet::updateKeyMask()
{
    // Cleared first, so keys used only by removed bindings stop counting.
    std::memset(keyMask, 0, sizeof keyMask);
    for (const auto& b : bindings)
        for (uint8_t key : b.keys)
            if (key != 0)
                keyMask[key] = 1;
}

void CShortcutSet::clear()
{
    bindings.clear();
    std::memset(keyMask, 0, sizeof keyMask);
    lastCombo = 0;
}

bool CShortcutSet::save(km::csb& out) const
{
    uint8_t header[kHeaderSize];
    km::bytes::put<uint16_t>(header, usId);
    std::memcpy(header + 2, keyMask, 256);
    km::bytes::put<int32_t>(header + 258, static_cast<int32_t>(bindings.size()));
    out.writeBlock(header, static_cast<int32_t>(kHeaderSize));
    for (const auto& b : bindings) {
        uint8_t record[km::CShortcutBinding::kRecordSize];
        b.toBytes(record);
        out.writeBlock(record, static_cast<int32_t>(sizeof record));
    }
    return true;
}

bool CShortcutSet::load(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kHeaderSize)
        return false;
    const int32_t count = km::bytes::get<int32_t>(data + 258);
    // Dividing the remaining size avoids overflow in a product. With 300 bytes, (300 - 262) / 20
    // leaves room for one record, so a count of 2 is refused.
    if (count < 0 || static_cast<uint64_t>(count) > (size - kHeaderSize) / km::CShortcutBinding::kRecordSize)
        return false;
    // Records are decoded into a local list, so a bad one leaves the set as it was.
    std::vector<km::CShortcutBinding> loaded(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        loaded[static_cast<size_t>(i)].fromBytes(data + kHeaderSize +
                                                 static_cast<size_t>(i) * km::CShortcutBinding::kRecordSize);
        if (!KeysWellFormed(loaded[static_cast<size_t>(i)].keys))
            return false;
    }
    // Also resets lastCombo, so a combination held during the load counts as new at the next poll.
    clear();
    usId = km::bytes::get<uint16_t>(data);
    std::memcpy(keyMask, data + 2, 256);
    bindings = std::move(loaded);
    return true;
}
