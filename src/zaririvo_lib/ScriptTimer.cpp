// Timers on the game tick: the period step, the hit count and the versioned saved record.
#include "zaririvo_lib/ScriptTimer.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

namespace {

// Measures time as the difference between a stored start tick and the current tick; an expiry is
// noticed only when process() runs. The script members check their arguments, cast the object to a
// timer and pass the call on, and getHits() runs process() first. Timers share the one tick source
// kept here, so it must be installed before a timer starts, or start and later ticks come from
// different clocks.
ScriptGameTickSource gameTickSource = nullptr;

} // namespace

void SetScriptGameTickSource(ScriptGameTickSource source)
{
    gameTickSource = source;
}

int32_t ScriptGameTick()
{
    // Without a source the tick stays 0, and a timer then advances only through the advanceMs
    // given to process().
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
    // An earlier start means more elapsed time: with start 5000, tick 5200 and an advance of 300,
    // elapsed becomes 500.
    m_start = ScriptSub(m_start, advanceMs);
    // Period 0 marks a stopped timer; leaving here also keeps it out of the division below.
    if (m_period == 0)
        return false;
    const int32_t tick = ScriptGameTick();
    // Differences of ticks wrap like the tick itself, so a timer keeps working across the wrap.
    const int32_t elapsed = ScriptSub(tick, m_start);
    const bool expired = elapsed >= m_period;
    // A one-shot timer answers true once: the period 0 set here makes later calls return false,
    // and the count is 1 however many periods have passed.
    if (expired && !m_looped) {
        m_period = 0;
        m_hits = 1;
        return true;
    }
    // Whole periods become hits and the remainder stays in the start, so a late call causes no
    // drift. With period 1000, start 5000 and tick 7300, elapsed is 2300: two hits are added and
    // the start becomes 7000.
    m_hits = ScriptAdd(m_hits, ScriptDiv(elapsed, m_period));
    m_start = ScriptSub(tick, ScriptMod(elapsed, m_period));
    return expired;
}

bool CScriptTimer::assignFrom(CScriptValue* source)
{
    // Only the four timer fields are copied below; reference count, flags and save identity stay
    // those of this variable.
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
    // The version stands behind start and period, and is checked before the fields that follow it
    // are read.
    if (version != RECORD_VERSION) {
        ScriptRaiseError("timer::load; unknown record version %d...", version);
        return false;
    }
    if (!stream.readLong(hits) || !stream.readUChar(looped))
        return false;
    // The fields are set only after every read has succeeded, so a refused record leaves the timer
    // as it was.
    m_start = start;
    m_period = period;
    m_hits = hits;
    m_looped = looped != 0;
    return true;
}

namespace {

CScriptTimer* asTimer(CScriptValue* object)
{
    return dynamic_cast<CScriptTimer*>(object);
}

bool memberIsRunning(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    CScriptTimer* timer = asTimer(object);
    // Does not run process(): a one-shot timer whose time is up still counts as running until
    // process or getHits is called.
    line->setResultLong(timer && timer->isRunning() ? 1 : 0);
    return true;
}

bool memberInit(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(iMs[,bLooped=true])", {"*", "*,*"}, answer))
        return answer;
    // The second argument is read only when it was passed; without it the timer is looped.
    if (CScriptTimer* timer = asTimer(object))
        timer->init(ScriptArgLong(line, 0), line->getParamCount() < 2 || ScriptArgLong(line, 1) != 0);
    line->setResultLong(0);
    return true;
}

bool memberProcess(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "([lTix = 0])\t\t", {"", "*"}, answer))
        return answer;
    CScriptTimer* timer = asTimer(object);
    const int32_t advance = line->getParamCount() > 0 ? ScriptArgLong(line, 0) : 0;
    line->setResultLong(timer && timer->process(advance) ? 1 : 0);
    return true;
}

bool memberGetHits(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()\t\t\t// also does automatically a process. ", {""},
                             answer))
        return answer;
    CScriptTimer* timer = asTimer(object);
    // This uses up the expiry: a process call right after it returns false until a looped timer
    // completes another period.
    if (timer)
        timer->process();
    line->setResultLong(timer ? timer->getHits() : 0);
    return true;
}

} // namespace

bool CScriptTimer::registerMembers(CScriptFunctionTable& functions)
{
    CScriptTimer prototype;
    return ScriptAddMembers(functions, prototype,
                            {{"isRunning", memberIsRunning},
                             {"init", memberInit},
                             {"process", memberProcess},
                             {"getHits", memberGetHits}});
}
