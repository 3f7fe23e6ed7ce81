// The script class "timer": a period timer on the game tick, one-shot or looped.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

// The game tick: game-time milliseconds kept by the application's game clock (it stands still
// while the game is paused). The shell installs the source; without one the tick is 0.
using ScriptGameTickSource = int32_t (*)();
void SetScriptGameTickSource(ScriptGameTickSource source);
int32_t ScriptGameTick();

class CScriptTimer : public CScriptValue
{
public:
    // The saved record is start, period, this version, hits and the looped flag.
    static constexpr int16_t RECORD_VERSION = 2;

    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // Registers "isRunning", "init", "process", "getHits"; stops at the first refusal.
    static bool registerMembers(CScriptFunctionTable& functions);

    const char* getClassName() const override { return "timer"; }
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;
    bool assignFrom(CScriptValue* source) override;

    bool isRunning() const { return m_period > 0; }
    // Starts a period of ms milliseconds at the current tick with the hit count 0.
    void init(int32_t ms, bool looped);
    // Moves the start back by advanceMs, then counts the periods elapsed up to the current tick;
    // true when at least one has. A one-shot timer stops at its first expiry with one hit.
    bool process(int32_t advanceMs = 0);
    int32_t getHits() const { return m_hits; }
    int32_t getStart() const { return m_start; }
    int32_t getPeriod() const { return m_period; }
    bool isLooped() const { return m_looped; }

private:
    int32_t m_start = 0;
    int32_t m_period = 0;
    int32_t m_hits = 0;
    bool m_looped = false;
};
