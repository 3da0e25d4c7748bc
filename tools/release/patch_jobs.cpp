/*
 * Runs patch jobs on several threads while keeping their estimated memory within
 * patch_memory_budget. Workers, the calling thread among them, take job indices from a shared
 * job_queue, and each job's messages and error go into its own outcome slot. Once all threads are
 * joined, make_patches passes the messages on in job order, whatever order the jobs ended in.
 */
#include "release/patch_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

struct job_outcome {
    std::vector<std::pair<bool, std::string>> lines;  // (is a warning, text) in the order told
    std::string error;
};

// What a job holds at its peak: the old and the new file, and a patch up to the new file's size.
std::uint64_t job_memory(const patch_job& job) {
    return 3 * job.file->size;
}

class job_queue {
public:
    // Keeps references only, so the jobs and the run must outlive the queue.
    job_queue(const std::vector<patch_job>& jobs, const patch_run& run) : jobs_(jobs), run_(run) {}

    // The next job to run once the budget allows it; false when none is left.
    bool take(std::size_t& index) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (next_ >= jobs_.size()) return false;
            const std::uint64_t cost = job_memory(jobs_[next_]);
            // A job larger than the whole budget may run when nothing else is held; without that
            // case it would wait forever.
            if (held_ == 0 || held_ + cost <= patch_memory_budget) {
                index = next_++;
                held_ += cost;
                // Called with the lock held, so calls never overlap and the numbers rise in order.
                // next_ has already moved on, so the first job is reported as 1. The call may come
                // from a helper thread.
                if (run_.started)
                    run_.started(next_, jobs_.size(), jobs_[index].file->name, jobs_[index].file->size);
                return true;
            }
            // After waking, everything is checked again: another worker may have taken this job,
            // or the last one.
            freed_.wait(lock);
        }
    }

    void done(std::size_t index) {
        {
            const std::lock_guard lock(mutex_);
            held_ -= job_memory(jobs_[index]);
        }
        // Wakes all waiters, since the freed memory may be enough for more than one job.
        freed_.notify_all();
    }

private:
    const std::vector<patch_job>& jobs_;
    const patch_run& run_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t next_ = 0;
    std::uint64_t held_ = 0;
};

void run_job(const patch_job& job, const patch_run& run, job_outcome& outcome) {
    const patch_request request{
        run.releases,
        job.new_bytes,
        job.index,
        run.write,
        [&outcome](const std::string& line) { outcome.lines.emplace_back(false, line); },
        [&outcome](const std::string& warning) { outcome.lines.emplace_back(true, warning); }};
    add_patches(*job.file, *job.earlier, request, outcome.error);
}

}  // namespace

std::string make_patches(const std::vector<patch_job>& jobs, const patch_run& run) {
    // Sized before the threads start and never resized. Each index is handed out once, so workers
    // write to separate slots without a lock.
    std::vector<job_outcome> outcomes(jobs.size());
    job_queue queue(jobs, run);
    const auto worker = [&] {
        std::size_t index = 0;
        while (queue.take(index)) {
            try {
                run_job(jobs[index], run, outcomes[index]);
            } catch (const std::exception& failure) {
                // Nothing may leave a thread: the job's failure is reported like any other.
                outcomes[index].error =
                    jobs[index].file->name + ": no patch could be made: " + failure.what();
            }
            // Reached after a caught failure too; otherwise the job's memory would stay counted
            // and waiting workers could hang.
            queue.done(index);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread works as well, hence one fewer: 8 cores and 3 jobs give 2 helpers. With
    // no jobs nothing is subtracted, which keeps the unsigned result from wrapping below 0.
    const std::size_t helpers = std::min<std::size_t>(cores, jobs.size()) - (jobs.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(worker);
    worker();
    for (std::thread& thread : threads) thread.join();

    // Stops at the first error in job order. Later jobs have run by then, but their messages are
    // not passed on.
    for (const job_outcome& outcome : outcomes) {
        for (const auto& [warning, text] : outcome.lines) {
            const auto& tell = warning ? run.warn : run.report;
            if (tell) tell(text);
        }
        if (!outcome.error.empty()) return outcome.error;
    }
    return "";
}
