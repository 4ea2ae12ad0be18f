// SPDX-License-Identifier: MIT
#pragma once
// Registers a batch of directories on two threads: the caller's and one of the crew's own, each with its own
// WatchRegistrar (its own cached parent), taking directories from opposite ends of the batch so that each
// walks runs of siblings and opens their parent once. Opening, watching and listing a directory is almost
// all kernel work that does not serialise between directories, so a second core nearly halves the walk.
// Owned and called by one backend thread; the crew's thread lives exactly as long as the crew and touches
// only the batch it is handed, from begin to the end of finish.

#include "platform/linux/Registration.h"
#include "platform/linux/WatchRegistrar.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tervane::platform {

class RegistrationCrew
{
public:
    explicit RegistrationCrew(const WatchRegistrar::Settings& settings);
    RegistrationCrew(const RegistrationCrew&) = delete;
    RegistrationCrew& operator=(const RegistrationCrew&) = delete;
    ~RegistrationCrew();

    /// Starts a batch on the crew's thread: results[i] becomes what came of requests[i]. Neither vector may be
    /// touched until finish() returns; one batch at a time.
    void begin(const std::vector<RegistrationRequest>& requests, std::vector<RegistrationResult>& results);
    /// Registers on the calling thread what the crew's thread has not taken yet; returns when all are done.
    void finish();
    /// Registers one directory on the calling thread, even while a batch is under way.
    RegistrationResult registerOne(const RegistrationRequest& request) { return m_own.registerDirectory(request); }
    void unwatch(const std::vector<int>& wds) { m_own.unwatch(wds); }
    /// Widens a quiet watch on the calling thread (see WatchRegistrar::widenAt); between batches only.
    int widenAt(const std::string& path) { return m_own.widenAt(path); }
    /// No directory is waiting: lets go of the parents kept open between siblings.
    void crawlFinished();

private:
    void run() noexcept;
    enum class End : std::uint8_t
    {
        Front,
        Back,
    };
    /// Takes requests from its end of the span not taken yet until none is left.
    static void work(WatchRegistrar& registrar, const std::vector<RegistrationRequest>& requests,
                     std::vector<RegistrationResult>& results, std::atomic<std::uint64_t>& span, End end);

    WatchRegistrar m_own;
    std::optional<WatchRegistrar> m_mate; ///< the crew thread's registrar; none on a single core

    std::mutex m_mutex;
    std::condition_variable m_wake; ///< a batch or the end for the crew thread, the batch's end for the caller
    const std::vector<RegistrationRequest>* m_requests = nullptr; ///< the batch under way
    std::vector<RegistrationResult>* m_results = nullptr;
    std::atomic<std::uint64_t> m_span{0}; ///< requests not taken yet: [low 32 bits, high 32 bits)
    std::uint64_t m_batch = 0;            ///< batches handed out
    std::uint64_t m_done = 0;             ///< batches the crew thread has finished its share of
    bool m_release = false;               ///< the crew thread should let go of its cached parent
    std::exception_ptr m_error;           ///< what stopped the crew thread's share of the batch, rethrown to the caller
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tervane::platform
