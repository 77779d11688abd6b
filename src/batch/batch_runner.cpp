#include "batch/batch_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/batch_progress.h"
#include "batch/song_worker.h"

namespace tonecast {

namespace {

constexpr auto kProgressTick = std::chrono::milliseconds(100);

int64_t rendered_samples(const SongJob& job)
{
    return std::max<int64_t>(0, job.recording.skip_samples) + std::max<int64_t>(0, job.recording.record_samples);
}

}  // namespace

BatchRunner::BatchRunner(const BatchPlan& batch, const BatchOptions& batch_options, const std::atomic<bool>* stop)
    : plan(batch), options(batch_options), cancel(stop)
{
}

std::vector<SongResult> BatchRunner::run(int threads, BatchProgress& progress)
{
    const std::vector<SongJob>& jobs = plan.jobs();
    std::vector<SongResult> results(jobs.size());
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rendered_samples(jobs[a]) > rendered_samples(jobs[b]);
    });

    const int worker_count =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                               std::max<std::size_t>(jobs.size(), 1)));
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::size_t> finished;  // jobs done, not yet seen by the progress
    int running = worker_count;
    // What each worker has rendered of its current song; a song moves from
    // here to `finished` under the lock, so that it is never counted twice.
    std::unique_ptr<std::atomic<int64_t>[]> current(new std::atomic<int64_t>[static_cast<std::size_t>(worker_count)]);
    for (int w = 0; w < worker_count; ++w)
        current[static_cast<std::size_t>(w)].store(0);

    const auto work = [&](int w) {
        SongWorker worker(plan, options, cancel);
        std::atomic<int64_t>& rendered = current[static_cast<std::size_t>(w)];
        for (;;) {
            const std::size_t n = next.fetch_add(1);
            if (n >= order.size() || (cancel && cancel->load()))
                break;
            const std::size_t job = order[n];
            SongResult result = worker.convert(jobs[job], rendered);
            const std::lock_guard<std::mutex> guard(lock);
            results[job] = std::move(result);
            rendered.store(0);
            finished.push_back(job);
            wake.notify_one();
        }
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        wake.notify_one();
    };

    const double rate = options.settings.sample_freq;
    ProgressState state;
    state.total = jobs.size();
    int64_t total_samples = 0;
    for (const SongJob& job : jobs)
        total_samples += rendered_samples(job);
    int64_t done_samples = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto measure = [&](ProgressState& shown, int64_t in_progress) {
        shown.done_seconds = static_cast<double>(done_samples + in_progress) / rate;
        shown.total_seconds = static_cast<double>(total_samples) / rate;
        shown.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(worker_count));
    for (int w = 0; w < worker_count; ++w)
        workers.emplace_back(work, w);

    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait_for(guard, kProgressTick, [&] { return !finished.empty() || running == 0; });
        const std::vector<std::size_t> seen(finished.begin(), finished.end());
        finished.clear();
        int64_t in_progress = 0;
        for (int w = 0; w < worker_count; ++w)
            in_progress += current[static_cast<std::size_t>(w)].load(std::memory_order_relaxed);
        const bool all_stopped = running == 0;
        guard.unlock();

        // Printed without the lock, so that no worker waits for the console.
        for (const std::size_t job : seen) {
            const SongResult& result = results[job];
            if (result.status == SongStatus::Interrupted)
                continue;
            ++state.finished;
            if (result.status == SongStatus::Converted)
                done_samples += rendered_samples(jobs[job]);
            else
                total_samples -= rendered_samples(jobs[job]);
            if (result.status == SongStatus::Failed)
                ++state.failed;
            measure(state, in_progress);
            progress.song_finished(jobs[job], result, state);
        }
        measure(state, in_progress);
        progress.update(state, all_stopped);
        if (all_stopped)
            break;
        guard.lock();
    }
    for (std::thread& thread : workers)
        thread.join();
    progress.finish();
    return results;
}

}  // namespace tonecast
