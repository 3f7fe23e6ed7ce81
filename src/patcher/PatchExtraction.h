// Extracting a checked payload's files: each inflated once, ahead on several threads, into a file
// beside its target; all are put in place together after the last one, or none are.
#pragma once
#include "patcher/PatchPayload.h"

#include "platform/ConfinedWrite.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class InterruptCatcher;
}

class CPatchExtraction
{
public:
    struct Step
    {
        enum class Kind {
            File,      // the next file, written beside its target (or not, as written tells)
            End,       // no file left
            Damaged,   // a file's data did not inflate: nothing was put in place
            Cancelled, // the program was interrupted: nothing was put in place
        };
        Kind kind = Kind::End;
        const PatchRecord* record = nullptr;
        platform::ConfinedWriteResult written = platform::ConfinedWriteResult::Written;
        // After the last file: the targets that could not take their new file.
        std::vector<std::string> notPlaced;
    };

    // Interrupts (SIGINT, SIGTERM) cancel the extraction while it runs. threads 0: one per processor.
    CPatchExtraction(const CPatchPayload& payload, unsigned threads);
    // Stops the threads; whatever was not put in place is removed.
    ~CPatchExtraction();
    CPatchExtraction(const CPatchExtraction&) = delete;
    CPatchExtraction& operator=(const CPatchExtraction&) = delete;

    // The next file, written below the (native) folder while the ones after it are inflated ahead;
    // with the last one every written file takes its place.
    Step next(const std::string& folder);
    // Files written beside their targets and not yet in place.
    bool pending() const { return !m_over && m_next > 0; }
    // Removes every file written beside and every folder made for them.
    void abandon();

private:
    enum class JobState { Waiting, Queued, Running, Done };
    enum class Outcome { Written, Damaged, WriteFailed, Stopped };
    struct Job
    {
        platform::StagedFile* file = nullptr;
        platform::ConfinedWriteResult staged = platform::ConfinedWriteResult::Written;
        JobState state = JobState::Waiting;
        Outcome outcome = Outcome::Written;
    };

    void work();
    void run(size_t index);
    void stage(size_t index, const std::string& folder);
    void waitFor(size_t index);
    void stopWorkers();
    void end();

    const CPatchPayload& m_payload;
    const std::vector<PatchRecord>& m_records;
    std::vector<Job> m_jobs;
    platform::StagedWrites m_staged;
    std::unique_ptr<platform::InterruptCatcher> m_interrupts;
    std::string m_folder;    // of the files staged ahead
    size_t m_next = 0;       // the next record handed out
    size_t m_dispatched = 0; // records staged (and queued when they were) so far
    size_t m_window = 1;
    bool m_over = false; // put in place or abandoned

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<size_t> m_queue; // staged records for the threads, oldest first
    size_t m_queueHead = 0;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_workers;
};
