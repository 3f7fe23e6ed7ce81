// The script class "keyvalue": an ordered map from integer keys to integer values.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

#include <unordered_map>
#include <vector>

class CScriptKeyValue : public CScriptValue
{
public:
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // Registers "has", "get", "set", "add", "clear", "size", "getKeyAt"; stops at the first refusal.
    static bool registerMembers(CScriptFunctionTable& functions);

    const char* getClassName() const override { return "keyvalue"; }
    bool save(km::_datastream& stream) const override;
    // Replaces the content; a count that the stream cannot hold is refused and leaves the map empty.
    bool load(km::_datastream& stream) override;
    // "=" between two maps copies the entries.
    bool assignFrom(CScriptValue* source) override;

    bool has(int32_t key) const { return m_map.count(key) != 0; }
    // 0 for an absent key.
    int32_t get(int32_t key) const;
    void set(int32_t key, int32_t value) { slot(key) = value; }
    // Adds to the value under the key (32-bit wrap-around); an absent key starts at 0.
    void add(int32_t key, int32_t value);
    void clear()
    {
        m_map.clear();
        m_sortedKeys.clear();
        m_sorted = true;
    }
    int32_t size() const { return static_cast<int32_t>(m_map.size()); }
    // The key at the position in ascending key order; 0 outside 0 .. size-1.
    int32_t getKeyAt(int32_t index) const;

private:
    // The value under the key, a new key starting at 0.
    int32_t& slot(int32_t key);
    // The keys in ascending order, sorted again after keys were added.
    const std::vector<int32_t>& sortedKeys() const;

    // Looked up by hashing; the order that getKeyAt and saves show is kept apart.
    std::unordered_map<int32_t, int32_t> m_map;
    mutable std::vector<int32_t> m_sortedKeys;
    mutable bool m_sorted = true;
};
