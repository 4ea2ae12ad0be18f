// SPDX-License-Identifier: MIT
#include "platform/linux/RegistrationCrew.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace tervane::platform {

namespace {

// Below this many directories, waking the second thread costs more than it saves.
constexpr std::size_t kSharedBatch = 4;

} // namespace

// Each thread gets its own WatchRegistrar built from the same settings. The second registrar and
// the crew thread exist only when more than one hardware thread is reported; otherwise the caller
// registers every batch alone.
RegistrationCrew::RegistrationCrew(const WatchRegistrar::Settings& settings) : m_own(settings)
{
    if (std::thread::hardware_concurrency() > 1) {
        m_mate.emplace(settings);
        m_thread = std::thread([this] { run(); });
    }
}

RegistrationCrew::~RegistrationCrew()
{
    // Without a crew thread there is nothing to stop. m_stop is set under the lock so the thread
    // cannot check its wait predicate, miss the flag and then sleep for good.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
}

void RegistrationCrew::work(WatchRegistrar& registrar, const std::vector<RegistrationRequest>& requests,
                            std::vector<RegistrationResult>& results, std::atomic<std::uint64_t>& span, End end)
{
    // The span packs the next front index into the low 32 bits and one past the back index into
    // the high 32 bits. For a batch of 5 it starts as front 0, back 5. Front claims index 0 by
    // adding 1, and back claims index 4 by subtracting kBackOne. The compare-exchange succeeds
    // only on an unchanged value, so each index goes to exactly one thread. A failed exchange
    // reloads `seen`, and the loop retries with it.
    constexpr std::uint64_t kBackOne = std::uint64_t{1} << 32;
    std::uint64_t seen = span.load();
    for (;;) {
        const auto front = static_cast<std::uint32_t>(seen);
        const auto back = static_cast<std::uint32_t>(seen >> 32);
        if (front >= back) {
            return;
        }
        if (!span.compare_exchange_weak(seen, end == End::Front ? seen + 1 : seen - kBackOne)) {
            continue;
        }
        const std::size_t i = end == End::Front ? front : back - 1;
        // Each index is written only by the thread that claimed it, so no lock is needed here. The
        // caller sees the crew thread's writes through m_done, which is published under the mutex.
        results[i] = registrar.registerDirectory(requests[i]);
        seen = span.load();
    }
}

void RegistrationCrew::begin(const std::vector<RegistrationRequest>& requests, std::vector<RegistrationResult>& results)
{
    results.clear();
    results.resize(requests.size());
    // The limit keeps both halves of the span within 32 bits.
    if (requests.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("registration batch");
    }
    m_span.store(static_cast<std::uint64_t>(requests.size()) << 32);
    // For a small batch or a single core, m_batch stays as it is. The crew thread then stays
    // asleep, and finish() finds m_done == m_batch at once, so the caller takes every index.
    const bool shared = m_mate && requests.size() >= kSharedBatch;
    {
        std::lock_guard lock(m_mutex);
        // The pointers are published under the lock, so the crew thread reads them only after it
        // has seen the new m_batch.
        m_requests = &requests;
        m_results = &results;
        if (shared) {
            ++m_batch;
        }
    }
    if (shared) {
        m_wake.notify_all();
    }
}

void RegistrationCrew::finish()
{
    // The caller takes from the front until it meets the crew thread coming from the back.
    work(m_own, *m_requests, *m_results, m_span, End::Front);
    std::unique_lock lock(m_mutex);
    // The crew thread may still be finishing the last directory it took; the results are complete (and its
    // writes visible here) once it says so under the lock.
    m_wake.wait(lock, [this] { return m_done == m_batch; });
    m_requests = nullptr;
    m_results = nullptr;
    // exchange leaves m_error empty, so the next batch does not rethrow a stale error.
    if (m_error) {
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
}

void RegistrationCrew::crawlFinished()
{
    // The mate's release has to run on the crew thread itself. That registrar may have given its
    // thread a working directory of its own, and that directory is changed only from that thread.
    m_own.crawlFinished();
    if (m_mate) {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_wake.notify_all();
    }
}

void RegistrationCrew::run() noexcept
{
    // The lock is held while the thread waits and reads the flags; it is dropped only for the
    // registration work.
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_release || m_done != m_batch; });
        if (m_stop) {
            return;
        }
        // The flag is cleared here, so each crawlFinished causes one release.
        if (m_release) {
            m_release = false;
            m_mate->crawlFinished(); // an open directory would hold back its IN_DELETE_SELF
        }
        if (m_done != m_batch) {
            const auto* requests = m_requests;
            auto* results = m_results;
            lock.unlock();
            std::exception_ptr error;
            try {
                work(*m_mate, *requests, *results, m_span, End::Back);
            } catch (...) {
                error = std::current_exception(); // out of memory: the backend ends the watch with the reason
            }
            lock.lock();
            // The error and m_done are set together under the lock. finish() therefore sees the
            // error, and all result writes, only once m_done == m_batch.
            m_error = error;
            m_done = m_batch;
            m_wake.notify_all();
        }
    }
}

} // namespace tervane::platform
