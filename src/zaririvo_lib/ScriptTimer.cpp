// Timers on the game tick: the period step, the hit count and the versioned saved record.
#include "zaririvo_lib/ScriptTimer.h"

#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

namespace {

ScriptGameTickSource gameTickSource = nullptr;

} // namespace

void SetScriptGameTickSource(ScriptGameTickSource source)
{
    gameTickSource = source;
}

int32_t ScriptGameTick()
{
    return gameTickSource ? gameTickSource() : 0;
}

CScriptValue* CScriptTimer::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptTimer;
}

void CScriptTimer::init(int32_t ms, bool looped)
{
    m_period = ms;
    m_start = ScriptGameTick();
    m_hits = 0;
    m_looped = looped;
}

bool CScriptTimer::process(int32_t advanceMs)
{
    m_start = ScriptSub(m_start, advanceMs);
    if (m_period == 0)
        return false;
    const int32_t tick = ScriptGameTick();
    // Differences of ticks wrap like the tick itself, so a timer keeps working across the wrap.
    const int32_t elapsed = ScriptSub(tick, m_start);
    const bool expired = elapsed >= m_period;
    if (expired && !m_looped) {
        m_period = 0;
        m_hits = 1;
        return true;
    }
    m_hits = ScriptAdd(m_hits, ScriptDiv(elapsed, m_period));
    m_start = ScriptSub(tick, ScriptMod(elapsed, m_period));
    return expired;
}

bool CScriptTimer::assignFrom(CScriptValue* source)
{
    auto* other = dynamic_cast<CScriptTimer*>(ScriptDesignatedValue(source));
    if (!other)
        return false;
    m_start = other->m_start;
    m_period = other->m_period;
    m_hits = other->m_hits;
    m_looped = other->m_looped;
    return true;
}

bool CScriptTimer::save(km::_datastream& stream) const
{
    stream.writeLong(m_start);
    stream.writeLong(m_period);
    stream.writeShort(RECORD_VERSION);
    stream.writeLong(m_hits);
    stream.writeUChar(m_looped ? 1 : 0);
    return true;
}

bool CScriptTimer::load(km::_datastream& stream)
{
    int32_t start = 0;
    int32_t period = 0;
    int16_t version = 0;
    int32_t hits = 0;
    uint8_t looped = 0;
    if (!stream.readLong(start) || !stream.readLong(period) || !stream.readShort(version))
        return false;
    if (version != RECORD_VERSION) {
        ScriptRaiseError("timer::load; unknown record version %d...", version);
        return false;
    }
    if (!stream.readLong(hits) || !stream.readUChar(looped))
        return false;
    m_start = start;
    m_period = period;
    m_hits = hits;
    m_looped = looped != 0;
    return true;
}
