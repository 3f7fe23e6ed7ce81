// Script threads: the thread record with its stack, and the thread list a context owns.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptScope.h"
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class CScriptLine;

// The thread whose line is executing, or null.
extern CScriptThread* g_pCurrentThread;
// The id the next thread takes; ids are never reused within a run.
extern int32_t g_lNextThreadId;

// Makes the thread the current one while it lives and puts the previous one back however the
// scope ends.
class CurrentThreadScope
{
public:
    explicit CurrentThreadScope(CScriptThread* thread) : m_saved(g_pCurrentThread)
    {
        g_pCurrentThread = thread;
    }
    ~CurrentThreadScope() { g_pCurrentThread = m_saved; }
    CurrentThreadScope(const CurrentThreadScope&) = delete;
    CurrentThreadScope& operator=(const CurrentThreadScope&) = delete;

private:
    CScriptThread* m_saved;
};

class CScriptThread
{
public:
    static constexpr int32_t FLAG_ACTIVE = 0x01;
    static constexpr int32_t FLAG_LINE_SET = 0x02;
    static constexpr int32_t FLAG_ENDED = 0x04;
    static constexpr int32_t FLAG_LOOP_CONTINUE = 0x08;
    static constexpr int32_t FLAG_UNFREEZABLE = 0x10;
    static constexpr int32_t FLAG_CLEARED_PER_LINE = 0x20;
    static constexpr int32_t FLAG_WAITING = 0x40;
    static constexpr int32_t FLAG_YIELD_MARK = 0x80;

    // Kinds of the block markers on the stack, kept in the marker's flag word.
    static constexpr uint16_t BLOCK_LOOP = 0x02;
    static constexpr uint16_t BLOCK_SWITCH = 0x04;
    static constexpr uint16_t BLOCK_ATONCE = 0x08;
    static constexpr uint16_t BLOCK_FUNCTION = 0x10;
    static constexpr uint16_t BLOCK_LOCK = 0x20;

    // A new thread of the context: active, priority 1.0, the next thread id.
    CScriptThread(const char* name, CScriptContext* context);
    virtual ~CScriptThread();
    CScriptThread(const CScriptThread&) = delete;
    CScriptThread& operator=(const CScriptThread&) = delete;

    // Moves to the following line (false at the end of the line table) and marks the line as set.
    bool nextLine();
    // Moves to the index (false at or beyond the end of the line table) and marks the line as set.
    bool jumpTo(int32_t index);
    int32_t getLine() const { return lLine; }
    // The label name of the current line, "" when it has none.
    const char* getLabelName() const;
    CScriptLine* currentLine() const;
    CScriptLine* followingLine() const;
    bool isEnded() const { return (lFlags & FLAG_ENDED) != 0; }
    // Whether the innermost block marker on the stack is a loop block.
    bool innermostBlockFlag() const;
    // The offset of the parent context that owns a negative line index; 0 for own lines.
    void setLineBase(int32_t index);
    int32_t getLineBase() const { return lLineBase; }
    // Block markers kept from the lines that closed their blocks for the lines that open blocks
    // next, so a pass of a loop (with blocks nested in it) neither frees nor makes one. They are
    // on no stack and in no saved state. keepSpareMarker takes over a marker no reference
    // designates; beyond the few kept, markers are released.
    void keepSpareMarker(CScriptValue* marker)
    {
        if (m_spareCount < kMaxSpareMarkers)
            m_spareMarkers[m_spareCount++] = marker;
        else
            releaseMarker(marker);
    }
    // Null when none is kept.
    CScriptValue* takeSpareMarker() { return m_spareCount > 0 ? m_spareMarkers[--m_spareCount] : nullptr; }

    // Clears the active flag and sets the ended flag.
    void end() { lFlags = (lFlags & ~FLAG_ACTIVE) | FLAG_ENDED; }

    km::_string strName;
    int32_t lParam1 = 0;
    int32_t lParam2 = -1;
    int32_t lFlags = FLAG_ACTIVE;
    int32_t lSleep = 0;
    int32_t lLine = 0;
    int32_t lLineBase = 0;
    int32_t lId = 0;
    CScriptContext* pContext = nullptr;
    CScriptScope stack;
    int16_t sCallDepth = 0;
    int16_t sAtonceDepth = 0;
    float fPriority = 1.0f;

    // The thread's record in saved script state, its stack included. Load refuses (raises) a
    // record it cannot read; ids of loaded threads are never handed out again.
    virtual bool save(km::_datastream& stream) const;
    virtual bool load(km::_datastream& stream);

private:
    static constexpr int32_t kMaxSpareMarkers = 8;
    static void releaseMarker(CScriptValue* marker);

    CScriptValue* m_spareMarkers[kMaxSpareMarkers] = {};
    int32_t m_spareCount = 0;
};

// The threads of a context in creation order; element 0 is the main thread. Owns its threads.
class CScriptThreadList
{
public:
    explicit CScriptThreadList(CScriptContext* owner) : m_owner(owner) {}
    virtual ~CScriptThreadList();
    CScriptThreadList(const CScriptThreadList&) = delete;
    CScriptThreadList& operator=(const CScriptThreadList&) = delete;

    CScriptThread* create(const char* name);
    // The main thread (index 0) is only made inactive (false); any other is deleted after the
    // context's peers, its lock pairs, the debugger's selection and the running thread let go of it.
    bool removeThread(int32_t index);
    // One scheduling cycle; 0, or SLR_ERROR when a line failed (the cycle stops at once).
    int16_t schedule(int32_t milliseconds);
    // Deletes every thread after taking its pairs out of the lock queue.
    void clear();
    // Searches this list, then the lists of the parent contexts up the chain.
    CScriptThread* findById(int32_t id) const;

    int32_t getCount() const { return static_cast<int32_t>(m_threads.size()); }
    // Null outside the list.
    CScriptThread* get(int32_t index) const;

private:
    CScriptContext* m_owner;
    std::vector<std::unique_ptr<CScriptThread>> m_threads;
};

// Lock queue: a thread holds the lock with a key while its pair is the first pair with that key.
void lockQueueAppend(CScriptContext* context, int32_t threadId, int32_t key);
bool lockQueueIsFirst(CScriptContext* context, int32_t key, int32_t threadId);
// Removes the thread's last pair; false when it has none.
bool lockQueueRelease(CScriptContext* context, int32_t threadId);
// Takes every pair of the thread out of the context's lock queue.
void lockQueueRemoveThread(CScriptContext* context, int32_t threadId);

// What a return does to the thread's stack: leaves every block of the function as unwinding to its
// marker would, top first, and the function's frame (kept in place for the next call when it can
// be); plain markers are kept for the next block or call. The line the return goes to, or
// SCRIPT_RETURN_AT_DEPTH_0 (nothing done) at call depth 0, SCRIPT_RETURN_OUTSIDE without a
// function's marker.
constexpr int64_t SCRIPT_RETURN_AT_DEPTH_0 = INT64_MIN;
constexpr int64_t SCRIPT_RETURN_OUTSIDE = INT64_MIN + 1;
int64_t ScriptLeaveFunction(CScriptThread* thread);
// A function's closing line on a frame a call made whose entries are as made (see
// CScriptScope::takeMadeFrame): what closing the function's block does, in one pass over the frame;
// its marker is kept for the next block or call. The line to go on with (-1: the next one), or
// SCRIPT_NO_MADE_FRAME, with nothing done, for any other top.
constexpr int64_t SCRIPT_NO_MADE_FRAME = INT64_MIN;
int64_t ScriptCloseMadeFrame(CScriptThread* thread);

// Slice result when the deadline passed before a line.
constexpr int16_t SLICE_TIME_UP = 5;

// A slice reads the clock before its first line, after every line that called a registered
// function (which may take any time) and otherwise once every this many lines: it runs at most
// this many lines of plain script past its deadline.
constexpr int32_t SLICE_LINES_PER_CLOCK_READ = 32;
// Counts the calls of registered functions; a changed count makes the slice read the clock.
extern uint32_t g_ulRegisteredCalls;

// Runs lines of the thread until its slice ends; deadline in high-resolution ticks, 0 for none.
int16_t runSlice(CScriptThread* thread, uint64_t deadline);

// What a slice carries from line to line.
struct CScriptSliceRun
{
    // High-resolution ticks; 0 for none.
    uint64_t deadline = 0;
    // Lines the slice may still run.
    int32_t lines = 0;
    int32_t linesToClockRead = 0;
    uint32_t callsAtClockRead = 0;
    // The next line starts without reading the clock.
    bool goOn = false;
    // The last line's result.
    int16_t result = 0;
};
// The line loop of runSlice: lines of the thread until the slice ends; the slice's result.
int16_t runLines(CScriptThread* thread, CScriptSliceRun& run);

// How runPlainLines stopped. General: the current line needs the general loop (it has not run).
// Checked: lines ran, the last went through the slice's checks, which let the slice go on; the
// general loop's own checks come next. Ended: the slice ended with `ended`.
enum class CScriptPlainRun : uint8_t { General, Checked, Ended };
// Runs the thread's lines of the own table while they are pure statements (see
// CScriptLine::isPureStep) and the slice needs no look at the clock, no debugger is attached and
// no "atonce" runs: what runLines does with them, without the checks they cannot fail. `line` and
// `index` name the line while it runs, and `executed` the script call it runs first (null for
// none), so a raise is handled as for any line (ScriptExecute.cpp).
CScriptPlainRun runPlainLines(CScriptThread* thread, CScriptSliceRun& run, CScriptLine*& line,
                              CScriptLine*& executed, int32_t& index, int16_t& ended);
// Finishes a line of the slice as runLine does and makes the slice's checks after it; true when
// the slice ends, with its result in `ended`.
bool sliceEndsAfterLine(CScriptThread* thread, CScriptSliceRun& run, int32_t index, CScriptLine* line,
                        int16_t result, int16_t& ended);
// Runs the thread's current line: breakpoints, call-first, exceptions, advancing, run-time errors.
int16_t runLine(CScriptThread* thread);
// Milliseconds until the thread's next balance slot in the context's run time.
int32_t balancedSleepOffset(CScriptContext* context, int32_t threadId);
