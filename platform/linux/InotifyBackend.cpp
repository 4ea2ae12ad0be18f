// SPDX-License-Identifier: MIT
#include "platform/linux/InotifyBackend.h"

#include "platform/linux/AccessTimes.h"
#include "platform/linux/ChangeTranslator.h"
#include "platform/linux/DirectoryListing.h"
#include "platform/linux/EventMapping.h"
#include "platform/linux/PathGuard.h"
#include "platform/linux/PlatformErrors.h"
#include "platform/linux/RenameBarrier.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace tervane::platform {

namespace {

// Between a few batches of a crawl the kernel queue is emptied, so a long crawl never lets it overflow; reading
// an empty queue costs one system call. A batch is shared between two threads, and each batch wakes the second
// one and waits for it once. A wake-up takes tens of microseconds on a virtual machine, so a batch is a
// millisecond or two of work on a warm cache; a cold one stretches it, but a stop is still seen within one.
constexpr std::size_t kDirectoriesPerBatch = 512;
constexpr std::size_t kBatchesBetweenDrains = 4;
// During a storm the queue may never read empty; hand over what we have every so many reads.
constexpr int kReadsBetweenPublishes = 16;
// Between the end of one rescan and the start of the next, at least this long and as long as the last one
// took: a storm of losses keeps a core at most half busy with walks, and one walk covers many losses.
constexpr std::chrono::milliseconds kRescanPause{1000};
// A quiet watch whose folder's path leads elsewhere each time (renamed since the last read of the queue) is
// tried again after the next read; one that never settles is left as it is.
constexpr std::uint8_t kWideningTries = 3;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

} // namespace

std::unique_ptr<InotifyBackend> InotifyBackend::start(const std::string& rootPath, const std::string& givenPath,
                                                      DWORD filter, bool subtree, ChangeQueue& sink,
                                                      std::error_code& ec)
{
    const FileDescriptor root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st
    {
    };
    if (!root.valid() || ::fstat(root.get(), &st) != 0) {
        ec = lastError();
        return nullptr;
    }
    FileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify.valid()) {
        ec = errno == EMFILE ? makeError(PlatformError::InstanceLimit) : lastError();
        return nullptr;
    }
    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    FileDescriptor timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!epoll.valid() || !wake.valid() || !timer.valid()) {
        ec = lastError();
        return nullptr;
    }
    for (const int fd : {inotify.get(), wake.get(), timer.get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            ec = lastError();
            return nullptr;
        }
    }
    // Through the descriptor, so the watch is on the directory we just checked.
    const std::string watchPath = "/proc/self/fd/" + std::to_string(root.get());
    const int rootWd = ::inotify_add_watch(inotify.get(), watchPath.c_str(), rootMask(filter, subtree));
    if (rootWd < 0) {
        ec = errno == ENOSPC ? makeError(PlatformError::WatchLimit) : lastError();
        return nullptr;
    }
    try {
        auto guard = std::make_unique<PathGuard>(givenPath, st.st_dev, st.st_ino);
        auto accessTimes = std::make_shared<AccessTimes>(rootPath);
        ChangeTranslator::Settings settings{
            filter, subtree, [accessTimes](std::string_view relative) { return accessTimes->changed(relative); }};
        auto translator = std::make_unique<ChangeTranslator>(settings, rootWd);
        WatchRegistrar::Settings registrar{inotify.get(), rootPath, st.st_dev, directoryMask(filter, subtree),
                                           fillsEveryRead(root.get())};
        std::vector<ChangeRecord> none;
        sink.deliver(none, translator->progress());
        return std::unique_ptr<InotifyBackend>(new InotifyBackend(std::move(inotify), std::move(epoll), std::move(wake),
                                                                  std::move(timer), std::move(translator),
                                                                  std::move(guard), registrar, sink));
    } catch (const std::system_error& error) {
        ec = error.code();
    } catch (const std::bad_alloc&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
    }
    return nullptr;
}

InotifyBackend::InotifyBackend(FileDescriptor inotify, FileDescriptor epoll, FileDescriptor wake, FileDescriptor timer,
                               std::unique_ptr<ChangeTranslator> translator, std::unique_ptr<PathGuard> guard,
                               const WatchRegistrar::Settings& registrar, ChangeQueue& sink)
    : m_inotify(std::move(inotify)), m_epoll(std::move(epoll)), m_timer(std::move(timer)),
      m_translator(std::move(translator)), m_guard(std::move(guard)), m_crew(registrar), m_rootPath(registrar.rootPath),
      m_sink(sink), m_reader(std::move(wake), sink)
{
    m_reader.start([this] { loop(); });
}

InotifyBackend::~InotifyBackend() = default;

void InotifyBackend::loop()
{
    while (!m_reader.stopping()) {
        if (!m_guard->armed() && !m_translator->hasWork()) {
            m_guard->arm(m_inotify.get());
            m_checkWay = true; // the way may have changed while the tree was walked
        } else if (m_translator->hasWork()) {
            crawl();
        } else {
            std::array<epoll_event, 3> events{};
            const int n = ::epoll_wait(m_epoll.get(), events.data(), static_cast<int>(events.size()), -1);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::system_error(lastError(), "epoll_wait");
            }
            for (int i = 0; i < n; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == m_reader.wake()) {
                    return;
                }
                if (fd == m_timer.get()) {
                    std::uint64_t expirations = 0;
                    [[maybe_unused]] const auto read = ::read(m_timer.get(), &expirations, sizeof expirations);
                    m_timerArmed = false;
                }
            }
        }
        drain();
        if (!m_quiet.empty() && !m_translator->hasWork()) {
            widenQuietFolders(); // those whose path was out of date, now that the queue is read
            m_crew.crawlFinished();
        }
        publish();
        rescanWhenDue();
        const bool wayChanged = std::exchange(m_checkWay, false) && !m_guard->holds();
        if (m_translator->gone() || wayChanged) {
            if (wayChanged) {
                // The way broke after the queue was read: what broke it (a removal's rows) is queued already.
                drain();
                publish();
            }
            m_sink.markGone();
            m_inotify.reset(); // lets go of every watch left in a tree that now lives elsewhere
            return;
        }
    }
}

void InotifyBackend::crawl()
{
    // Taking a batch into the tree is the backend thread's alone; the crew's thread registers the next batch
    // meanwhile, and the backend thread joins it when done. The batch after that is gathered before joining,
    // so the crew's thread gets it at once. No event is read before every batch is adopted, so each new
    // watch's events find it in the tree.
    Batch* registered = nullptr;
    Batch* next = &m_batches[0];
    gather(*next);
    for (std::size_t i = 0; i < kBatchesBetweenDrains && !next->requests.empty() && !m_reader.stopping(); ++i) {
        Batch& current = *next;
        current.released.clear();
        current.underWay = true;
        m_crew.begin(current.requests, current.results);
        if (registered != nullptr) {
            adopt(*registered);
        }
        next = &m_batches[(i + 1) % m_batches.size()];
        if (i + 1 < kBatchesBetweenDrains) {
            gather(*next);
        }
        m_crew.finish();
        registered = &current;
    }
    if (registered != nullptr) {
        adopt(*registered);
    }
    if (!m_translator->hasWork()) {
        widenQuietFolders();
        m_crew.crawlFinished(); // an open directory would hold back its IN_DELETE_SELF
    }
}

void InotifyBackend::gather(Batch& batch)
{
    batch.requests.clear();
    while (batch.requests.size() < kDirectoriesPerBatch) {
        std::optional<RegistrationRequest> request = m_translator->nextRegistration();
        if (!request) {
            return;
        }
        batch.requests.push_back(std::move(*request));
    }
}

void InotifyBackend::adopt(Batch& batch)
{
    // Widenings first: a folder registered twice in this batch (another way in) may have been quietened
    // again after one of them, and a quiet watch left over is only widened once more.
    for (const RegistrationResult& result : batch.results) {
        for (const int wd : result.widened) {
            m_quiet.erase(wd);
        }
    }
    for (std::size_t i = 0; i < batch.results.size(); ++i) {
        RegistrationResult& result = batch.results[i];
        if (result.outcome == RegistrationOutcome::Registered && result.wd >= 0 &&
            std::find(batch.released.begin(), batch.released.end(), result.wd) != batch.released.end()) {
            // inotify hands back the watch an inode has already, and this one was let go while the batch was
            // under way (descriptors are not reused soon, so a new watch would differ): the directory is not
            // watched after all. Once more, afresh.
            removeStrays(result.strays);
            result = m_crew.registerOne(batch.requests[i]);
            for (const int wd : result.widened) {
                m_quiet.erase(wd);
            }
        }
        m_translator->completeRegistration(result);
        if (result.quiet && result.outcome == RegistrationOutcome::Registered) {
            m_quiet.emplace(result.wd, 0);
        }
        removeStrays(result.strays);
        releaseWatches();
    }
    batch.underWay = false;
}

void InotifyBackend::removeStrays(const std::vector<int>& strays)
{
    std::vector<int> unknown;
    for (const int wd : strays) {
        if (!m_translator->pathOf(wd)) {
            unknown.push_back(wd);
        }
    }
    letGo(unknown);
}

void InotifyBackend::widenQuietFolders()
{
    std::vector<int> strays;
    for (auto it = m_quiet.begin(); it != m_quiet.end();) {
        const int wd = it->first;
        const std::optional<std::string> path = m_translator->pathOf(wd);
        const int now = path ? m_crew.widenAt(*path) : wd; // a watch not in the tree needs nothing
        if (now >= 0 && now != wd) {
            strays.push_back(now);
        }
        it = now == wd || ++it->second == kWideningTries ? m_quiet.erase(it) : std::next(it);
    }
    removeStrays(strays);
}

void InotifyBackend::drain()
{
    alignas(inotify_event) std::array<char, 65536> buffer;
    int reads = 0;
    m_waitedFor.clear();
    while (!m_reader.stopping()) {
        const ssize_t n = ::read(m_inotify.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                if (waitForPendingRenames()) {
                    continue;
                }
                break;
            }
            throw std::system_error(lastError(), "read inotify");
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask == (IN_ACCESS | IN_ISDIR)) {
                // A directory was read: never a change, nor a step on the way. Our own listings make a few when
                // last-access changes are watched (a folder widened while another registrar still lists its
                // subfolders), and so do the rename waits.
                continue;
            }
            // The kernel pads a name with NULs up to `len`.
            const std::string_view name = event->len == 0 ? std::string_view() : std::string_view(event->name);
            m_translator->handle({event->wd, event->mask, event->cookie, name});
            m_checkWay = m_checkWay || m_guard->concerns(event->wd, event->mask, name);
        }
        releaseWatches();
        if (++reads % kReadsBetweenPublishes == 0) {
            publish();
        }
    }
    m_translator->endOfDrain();
    releaseWatches();
}

bool InotifyBackend::waitForPendingRenames()
{
    // The queue read empty with a rename half told. The kernel may be about to queue the other half, and only
    // once it has can an unmatched half be taken for a move out of the tree. Each rename is waited for once:
    // the barrier's own listing is an event too when last-access changes are watched.
    m_moves.clear();
    m_translator->pendingMoves(m_moves);
    bool waited = false;
    for (const auto& [cookie, from] : m_moves) {
        if (m_waitedFor.insert(cookie).second) {
            waitForRenamesOutOf(from.empty() ? m_rootPath : m_rootPath + '/' + from);
            waited = true;
        }
    }
    return waited;
}

void InotifyBackend::releaseWatches()
{
    m_translator->takeReleasedWatches(m_released);
    letGo(m_released);
    m_released.clear();
}

void InotifyBackend::letGo(const std::vector<int>& wds)
{
    if (wds.empty()) {
        return;
    }
    m_crew.unwatch(wds);
    for (Batch& batch : m_batches) {
        if (batch.underWay) {
            batch.released.insert(batch.released.end(), wds.begin(), wds.end());
        }
    }
    for (const int wd : wds) {
        m_quiet.erase(wd);
    }
}

void InotifyBackend::rescanWhenDue()
{
    const auto now = std::chrono::steady_clock::now();
    if (const std::optional<std::uint64_t> folders = m_translator->takeRescanDone()) {
        m_rescanAllowed = now + std::max<std::chrono::steady_clock::duration>(now - m_rescanStarted, kRescanPause);
        m_sink.markRescanned(*folders);
    }
    if (!m_translator->rescanWanted()) {
        return;
    }
    if (now >= m_rescanAllowed) {
        m_rescanStarted = now;
        m_translator->startRescan();
        return;
    }
    if (!m_timerArmed) {
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(m_rescanAllowed - now);
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
        due.it_value.tv_nsec = static_cast<long>(wait.count() % 1000000000);
        m_timerArmed = ::timerfd_settime(m_timer.get(), 0, &due, nullptr) == 0;
    }
}

void InotifyBackend::publish()
{
    std::vector<ChangeRecord> records;
    for (;;) {
        records.clear();
        const bool lost = m_translator->takeRecords(records);
        m_sink.deliver(records, m_translator->progress());
        if (!lost) {
            return;
        }
        m_sink.markOverflow();
    }
}

} // namespace tervane::platform
