// The extraction pipeline: records staged in order on the caller's thread, inflated ahead on workers.
#include "patcher/PatchExtraction.h"

#include "platform/Interrupt.h"
#include "platform/Process.h"

#include <algorithm>

CPatchExtraction::CPatchExtraction(const CPatchPayload& payload, unsigned threads)
    : m_payload(payload), m_records(payload.files()), m_jobs(payload.files().size()),
      m_interrupts(std::make_unique<platform::InterruptCatcher>())
{
    if (threads == 0)
        threads = platform::UsableProcessors();
    threads = static_cast<unsigned>(std::min<size_t>(threads, m_records.size()));
    // Two files ahead per thread keep every thread busy while the caller takes them in order.
    m_window = std::max<size_t>(1, size_t(threads) * 2);
    m_queue.reserve(m_records.size());
    if (threads > 1)
        for (unsigned t = 0; t < threads; ++t)
            m_workers.emplace_back([this] { work(); });
}

CPatchExtraction::~CPatchExtraction()
{
    stopWorkers();
    if (!m_over)
        abandon();
}

void CPatchExtraction::stopWorkers()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void CPatchExtraction::work()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_stop || m_queueHead < m_queue.size(); });
        if (m_stop)
            return;
        const size_t index = m_queue[m_queueHead++];
        m_jobs[index].state = JobState::Running;
        guard.unlock();
        run(index);
        guard.lock();
        m_jobs[index].state = JobState::Done;
        m_changed.notify_all();
    }
}

// Inflates one record into its staged file; stops early when the program is interrupted.
void CPatchExtraction::run(size_t index)
{
    Job& job = m_jobs[index];
    bool wrote = true, stopped = false;
    const bool inflated = m_payload.inflate(m_records[index], [&](const char* data, size_t size) {
        if (platform::InterruptCatcher::requested()) {
            stopped = true;
            return false;
        }
        if (m_stop)
            return false; // abandoned: what it wrote goes anyway
        wrote = job.file->write(data, size);
        return wrote;
    });
    wrote = job.file->finish() && wrote;
    if (stopped)
        job.outcome = Outcome::Stopped;
    else if (!wrote)
        job.outcome = Outcome::WriteFailed;
    else if (!inflated)
        job.outcome = Outcome::Damaged;
    else
        job.outcome = Outcome::Written;
}

// Resolves the record's target and opens its file beside it; runs on the caller's thread in
// record order, so folders are made and names resolved as if the files were written one by one.
void CPatchExtraction::stage(size_t index, const std::string& folder)
{
    Job& job = m_jobs[index];
    job.staged = m_staged.stage(folder, m_records[index].name, job.file);
    std::lock_guard<std::mutex> guard(m_lock);
    if (job.staged != platform::ConfinedWriteResult::Written) {
        job.state = JobState::Done;
        return;
    }
    job.state = JobState::Queued;
    m_queue.push_back(index);
    m_changed.notify_all();
}

void CPatchExtraction::waitFor(size_t index)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_workers.empty() && m_jobs[index].state == JobState::Queued) {
        // No threads: the caller inflates the files itself, one at a time.
        ++m_queueHead;
        guard.unlock();
        run(index);
        guard.lock();
        m_jobs[index].state = JobState::Done;
        return;
    }
    m_changed.wait(guard, [&] { return m_jobs[index].state == JobState::Done; });
}

void CPatchExtraction::end()
{
    m_over = true;
    stopWorkers();
    // From here an interrupt ends the program as it would have before.
    m_interrupts.reset();
}

void CPatchExtraction::abandon()
{
    stopWorkers();
    m_staged.abandon();
    platform::InterruptCatcher::take();
    end();
}

CPatchExtraction::Step CPatchExtraction::next(const std::string& folder)
{
    using Kind = Step::Kind;
    Step step;
    if (m_over || m_next >= m_records.size()) {
        if (!m_over)
            end();
        step.kind = Kind::End;
        return step;
    }
    if (platform::InterruptCatcher::requested()) {
        abandon();
        step.kind = Kind::Cancelled;
        return step;
    }
    // The script chose another folder: the files already written ahead for the old one go.
    if (m_dispatched > m_next && folder != m_folder) {
        for (size_t i = m_next; i < m_dispatched; ++i) {
            waitFor(i);
            m_staged.discard(m_jobs[i].file);
            m_jobs[i] = Job();
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.resize(m_queueHead);
        m_dispatched = m_next;
    }
    m_folder = folder;
    while (m_dispatched < m_records.size() && m_dispatched < m_next + m_window)
        stage(m_dispatched++, folder);

    const size_t index = m_next++;
    waitFor(index);
    Job& job = m_jobs[index];
    step.record = &m_records[index];
    step.written = job.staged;
    if (job.staged == platform::ConfinedWriteResult::Written) {
        if (job.outcome == Outcome::Stopped || platform::InterruptCatcher::requested()) {
            abandon();
            step.kind = Kind::Cancelled;
            return step;
        }
        if (job.outcome == Outcome::Damaged) {
            abandon();
            step.kind = Kind::Damaged;
            return step;
        }
        if (job.outcome == Outcome::WriteFailed) {
            m_staged.discard(job.file);
            step.written = platform::ConfinedWriteResult::Failed;
        }
    }
    step.kind = Kind::File;
    if (m_next == m_records.size()) {
        stopWorkers();
        step.notPlaced = m_staged.commit();
        end();
    }
    return step;
}
