// Script threads: the thread record with its stack, and the thread list a context owns.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptScope.h"
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <memory>
#include <vector>

// The thread whose line is executing, or null.
extern CScriptThread* g_pCurrentThread;
// The id the next thread takes; ids are never reused within a run.
extern int32_t g_lNextThreadId;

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

    // A new thread of the context: active, priority 1.0, the next thread id.
    CScriptThread(const char* name, CScriptContext* context);
    virtual ~CScriptThread();
    CScriptThread(const CScriptThread&) = delete;
    CScriptThread& operator=(const CScriptThread&) = delete;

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

// Takes every pair of the thread out of the context's lock queue.
void lockQueueRemoveThread(CScriptContext* context, int32_t threadId);
