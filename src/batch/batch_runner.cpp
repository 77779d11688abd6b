#include "batch/batch_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/batch_progress.h"
#include "batch/file_finisher.h"
#include "batch/song_worker.h"

namespace tonecast {

namespace {

constexpr auto kProgressTick = std::chrono::milliseconds(100);
// After a stop signal, how long workers may take to leave their songs
// before the batch ends without them (one blocked in the system).
constexpr auto kStopGrace = std::chrono::seconds(3);

// The skipped lead-in is rendered as well, so it counts as work; a negative length counts as none.
int64_t rendered_samples(const SongJob& job)
{
    return std::max<int64_t>(0, job.recording.skip_samples) + std::max<int64_t>(0, job.recording.record_samples);
}

// The jobs' indices, the longest songs first; equal ones keep the plan's order.
std::vector<std::size_t> longest_first(const std::vector<SongJob>& jobs)
{
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rendered_samples(jobs[a]) > rendered_samples(jobs[b]);
    });
    return order;
}

// At least one worker, and no more than there are jobs (one for none).
int count_workers(int threads, std::size_t jobs)
{
    return static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), std::max<std::size_t>(jobs, 1)));
}

}  // namespace

// What the workers share with the progress; all but next under the lock.
struct BatchRunner::WorkQueue {
    WorkQueue(std::vector<std::size_t> job_order, int workers)
        : order(std::move(job_order)), worker_count(workers), running(workers),
          current(new std::atomic<int64_t>[static_cast<std::size_t>(workers)])
    {
        for (int w = 0; w < worker_count; ++w)
            current[static_cast<std::size_t>(w)].store(0);
    }

    // The samples that the workers have rendered of their current songs.
    int64_t in_progress() const
    {
        int64_t sum = 0;
        for (int w = 0; w < worker_count; ++w)
            sum += current[static_cast<std::size_t>(w)].load(std::memory_order_relaxed);
        return sum;
    }

    const std::vector<std::size_t> order;
    const int worker_count;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::size_t> finished;  // jobs done, not yet seen by the progress
    std::deque<std::size_t> revised;   // jobs seen converted, failed since at their file's end
    std::vector<std::size_t> songs_left;  // of each file, not yet finished
    std::vector<std::string> file_failures;
    int running;
    // What each worker has rendered of its current song; a song moves from
    // here to `finished` under the lock, so that it is never counted twice.
    std::unique_ptr<std::atomic<int64_t>[]> current;
};

// The batch's song time in samples, as the progress shows it in seconds.
struct BatchRunner::SampleTally {
    SampleTally(const std::vector<SongJob>& jobs, double sample_rate)
        : rate(sample_rate), start(std::chrono::steady_clock::now())
    {
        for (const SongJob& job : jobs)
            total_samples += rendered_samples(job);
    }

    // A finished song: counted as done, or no longer to be done.
    void count(const SongJob& job, SongStatus status)
    {
        if (status == SongStatus::Converted)
            done_samples += rendered_samples(job);
        else
            total_samples -= rendered_samples(job);
    }

    void measure(ProgressState& shown, int64_t in_progress) const
    {
        shown.done_seconds = static_cast<double>(done_samples + in_progress) / rate;
        shown.total_seconds = static_cast<double>(total_samples) / rate;
        shown.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    const double rate;
    const std::chrono::steady_clock::time_point start;
    int64_t total_samples = 0;
    int64_t done_samples = 0;
};

BatchRunner::BatchRunner(const BatchPlan& batch, const BatchOptions& batch_options, const std::atomic<bool>* stop)
    : plan(batch), options(batch_options), cancel(stop)
{
}

std::vector<SongResult> BatchRunner::run(int threads, BatchProgress& progress)
{
    const std::vector<SongJob>& jobs = plan.jobs();
    // Shared with the threads, so that one left blocked after a stop still
    // finds them when it wakes up.
    const auto results = std::make_shared<std::vector<SongResult>>(jobs.size());
    const auto queue = std::make_shared<WorkQueue>(longest_first(jobs), count_workers(threads, jobs.size()));
    queue->songs_left.assign(plan.files().size(), 0);
    for (const SongJob& job : jobs)
        ++queue->songs_left[job.file];
    SampleTally tally(jobs, options.settings.sample_freq);

    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(queue->worker_count));
    for (int w = 0; w < queue->worker_count; ++w)
        workers.emplace_back([this, queue, results, w] { work(*queue, w, *results); });
    abandoned = !follow_progress(*queue, tally, *results, progress);
    for (std::thread& thread : workers) {
        if (abandoned)
            thread.detach();
        else
            thread.join();
    }
    progress.finish();
    const std::lock_guard<std::mutex> guard(queue->lock);
    file_failures = queue->file_failures;
    return *results;
}

void BatchRunner::work(WorkQueue& queue, int worker, std::vector<SongResult>& results) const
{
    const std::vector<SongJob>& jobs = plan.jobs();
    SongWorker song_worker(plan, options, cancel);
    std::atomic<int64_t>& rendered = queue.current[static_cast<std::size_t>(worker)];
    for (;;) {
        const std::size_t n = queue.next.fetch_add(1);
        if (n >= queue.order.size() || (cancel && cancel->load()))
            break;
        const std::size_t job = queue.order[n];
        SongResult result = song_worker.convert(jobs[job], rendered);
        std::unique_lock<std::mutex> guard(queue.lock);
        results[job] = std::move(result);
        rendered.store(0);
        queue.finished.push_back(job);
        queue.wake.notify_one();
        const std::size_t file = jobs[job].file;
        if (--queue.songs_left[file] == 0 && !(cancel && cancel->load()))
            finish_file(queue, file, results, guard);
    }
    const std::lock_guard<std::mutex> guard(queue.lock);
    --queue.running;
    queue.wake.notify_one();
}

void BatchRunner::finish_file(WorkQueue& queue, std::size_t file, std::vector<SongResult>& results,
                              std::unique_lock<std::mutex>& guard) const
{
    const FileFinisher finisher(plan, options);
    if (!finisher.needed())
        return;
    std::vector<SongResult> own;
    for (const std::size_t job : plan.files()[file].jobs)
        own.push_back(results[job]);
    // The files are edited without the lock: no other worker has a song of this file left.
    guard.unlock();
    const FileFinisher::Outcome outcome = finisher.finish(file, own);
    guard.lock();
    for (const auto& [job, error] : outcome.failed_songs) {
        results[job] = SongResult{SongStatus::Failed, error, nullptr};
        queue.revised.push_back(job);
    }
    if (!outcome.failure.empty())
        queue.file_failures.push_back(outcome.failure);
    queue.wake.notify_one();
}

bool BatchRunner::follow_progress(WorkQueue& queue, SampleTally& tally, const std::vector<SongResult>& results,
                                  BatchProgress& progress) const
{
    std::optional<std::chrono::steady_clock::time_point> stopped;
    ProgressState state;
    state.total = plan.jobs().size();
    std::unique_lock<std::mutex> guard(queue.lock);
    for (;;) {
        queue.wake.wait_for(guard, kProgressTick, [&] { return !queue.finished.empty() || queue.running == 0; });
        const std::vector<std::size_t> seen(queue.finished.begin(), queue.finished.end());
        queue.finished.clear();
        const std::vector<std::size_t> revised(queue.revised.begin(), queue.revised.end());
        queue.revised.clear();
        const int64_t in_progress = queue.in_progress();
        const bool all_stopped = queue.running == 0;
        guard.unlock();

        // Printed without the lock, so that no worker waits for the console.
        report_finished(seen, in_progress, tally, results, state, progress);
        for (const std::size_t job : revised) {
            ++state.failed;
            progress.song_finished(plan.jobs()[job], results[job], state);
        }
        tally.measure(state, in_progress);
        progress.update(state, all_stopped);
        if (all_stopped)
            return true;
        if (cancel && cancel->load() && !stopped)
            stopped = std::chrono::steady_clock::now();
        if (stopped && std::chrono::steady_clock::now() - *stopped > kStopGrace)
            return false;
        guard.lock();
    }
}

void BatchRunner::report_finished(const std::vector<std::size_t>& seen, int64_t in_progress, SampleTally& tally,
                                  const std::vector<SongResult>& results, ProgressState& state,
                                  BatchProgress& progress) const
{
    const std::vector<SongJob>& jobs = plan.jobs();
    for (const std::size_t job : seen) {
        const SongResult& result = results[job];
        if (result.status == SongStatus::Interrupted)
            continue;
        ++state.finished;
        tally.count(jobs[job], result.status);
        if (result.status == SongStatus::Failed)
            ++state.failed;
        tally.measure(state, in_progress);
        progress.song_finished(jobs[job], result, state);
    }
}

}  // namespace tonecast
