// SPDX-License-Identifier: MIT
#include "platform/linux/FanotifyBackend.h"

#include "platform/linux/AccessTimes.h"
#include "platform/linux/DirectoryListing.h"
#include "platform/linux/EventMapping.h"
#include "platform/linux/LongPath.h"
#include "platform/linux/NameCodec.h"
#include "platform/linux/PathGuard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tervane::platform {

namespace {

// The change kinds have the same bits in both facilities, so one mapping of notify filters serves both.
static_assert(FAN_ACCESS == IN_ACCESS && FAN_MODIFY == IN_MODIFY && FAN_ATTRIB == IN_ATTRIB);

constexpr unsigned kInitFlags = FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME;
// The moved or removed directory's own handle names the changes in it that we could not resolve in time.
constexpr unsigned kTargetFlag = FAN_REPORT_TARGET_FID | FAN_REPORT_FID;
// A pidfd with each event pins the process that made it, so its name is never another's (kernel 5.15).
constexpr unsigned kPidfdFlag = FAN_REPORT_PIDFD;
// Bounds the memory of a watch on a busy file system; the cache refills from the kernel as events come.
constexpr std::size_t kCachedDirectories = 65536;
// During a storm the queue may never read empty; hand over what we have every so many reads.
constexpr int kReadsBetweenPublishes = 16;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

FileDescriptor initFanotify()
{
    // The optional reports go first, and what the kernel does not know is left out.
    FileDescriptor fanotify;
    for (const unsigned optional : {kTargetFlag | kPidfdFlag, kTargetFlag, kPidfdFlag, 0U}) {
        fanotify.reset(::fanotify_init(kInitFlags | optional, O_RDONLY | O_LARGEFILE | O_CLOEXEC));
        if (fanotify.valid() || errno != EINVAL) {
            break;
        }
    }
    return fanotify;
}

std::uint64_t eventMask(DWORD filter)
{
    // Names are always asked for: renamed directories keep the cache of paths right, and a removed or
    // renamed directory may be the watched one or one on the way to it.
    std::uint64_t mask = FAN_CREATE | FAN_DELETE | FAN_RENAME | FAN_ONDIR;
    // The same kinds as one inotify watch asks for, minus the bits fanotify has no use for.
    return mask | (directoryMask(filter, true) & (IN_ACCESS | IN_MODIFY | IN_ATTRIB));
}

/// The file handle inside a fid record, as a cache key, and a pointer to it for open_by_handle_at.
struct FidRecord
{
    std::string key;
    const void* handle = nullptr;
    std::string_view name;
};

FidRecord readFid(const fanotify_event_info_fid* fid, bool withName)
{
    FidRecord record;
    const auto* handleBytes = reinterpret_cast<const unsigned char*>(fid) + sizeof(fanotify_event_info_fid);
    file_handle header{};
    std::memcpy(&header, handleBytes, sizeof header);
    const std::size_t size = sizeof header + header.handle_bytes;
    record.key.assign(reinterpret_cast<const char*>(handleBytes), size);
    record.handle = handleBytes;
    if (withName) {
        record.name = reinterpret_cast<const char*>(handleBytes + size);
    }
    return record;
}

// The path the kernel names an open descriptor by, or nothing with errno set (ENAMETOOLONG for a directory
// deeper than one path can name).
std::optional<std::string> linkTarget(int fd)
{
    std::array<char, 4096> target{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        errno = n < 0 ? errno : ENAMETOOLONG;
        return std::nullopt;
    }
    return std::string(target.data(), static_cast<std::size_t>(n));
}

// The path of a directory deeper than the kernel names whole: its own name is found in the listing of the
// folder above, and so on up until a folder's path can be read. Only this rare case pays for the listings.
std::optional<std::string> deepPath(int directory)
{
    constexpr int kMostLevels = 4096;
    std::string below;
    FileDescriptor child(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    for (int level = 0; level < kMostLevels && child.valid(); ++level) {
        FileDescriptor parent(::openat(child.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat own
        {
        };
        if (!parent.valid() || ::fstat(child.get(), &own) != 0) {
            return std::nullopt;
        }
        std::string name;
        listDirectory(parent.get(), [&](std::string_view entry, bool isDirectory) {
            struct stat st
            {
            };
            if (isDirectory && ::fstatat(parent.get(), std::string(entry).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                st.st_dev == own.st_dev && st.st_ino == own.st_ino) {
                name = entry;
                return false;
            }
            return true;
        });
        if (name.empty()) {
            return std::nullopt; // removed, or the top of the file system
        }
        below.insert(0, "/" + name);
        if (const std::optional<std::string> above = linkTarget(parent.get())) {
            return (*above == "/" ? std::string() : *above) + below;
        }
        child = std::move(parent);
    }
    return std::nullopt;
}

} // namespace

bool FanotifyBackend::available(std::error_code& ec)
{
    const FileDescriptor probe(initFanotify());
    if (!probe.valid()) {
        ec = lastError();
        return false;
    }
    // A file-system mark is what needs the privilege; renames as one event need kernel 5.17.
    if (::fanotify_mark(probe.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_RENAME | FAN_ONDIR, AT_FDCWD, "/") != 0) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

std::unique_ptr<FanotifyBackend> FanotifyBackend::start(const std::string& rootPath, const std::string& givenPath,
                                                        DWORD filter, bool subtree, ChangeQueue& sink,
                                                        std::error_code& ec)
{
    Parts parts;
    FileDescriptor root(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st
    {
    };
    if (!root.valid() || ::fstat(root.get(), &st) != 0) {
        ec = lastError();
        return nullptr;
    }
    FileDescriptor fanotify(initFanotify());
    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fanotify.valid() || !epoll.valid() || !wake.valid()) {
        ec = lastError();
        return nullptr;
    }
    for (const int fd : {fanotify.get(), wake.get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            ec = lastError();
            return nullptr;
        }
    }
    if (::fanotify_mark(fanotify.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, eventMask(filter), root.get(), nullptr) !=
        0) {
        ec = lastError();
        return nullptr;
    }
    // Known from the start, so changes in the directory are named even after it is removed.
    std::array<std::uint64_t, (sizeof(file_handle) + MAX_HANDLE_SZ) / sizeof(std::uint64_t) + 1> rootHandle{};
    auto* handle = reinterpret_cast<file_handle*>(rootHandle.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(root.get(), "", handle, &mountId, AT_EMPTY_PATH) != 0) {
        ec = lastError();
        return nullptr;
    }
    try {
        parts.rootKey.assign(reinterpret_cast<const char*>(handle), sizeof(file_handle) + handle->handle_bytes);
        parts.guard = std::make_unique<PathGuard>(givenPath, st.st_dev, st.st_ino);
        parts.accessTimes = std::make_unique<AccessTimes>(rootPath);
        parts.fanotify = std::move(fanotify);
        parts.epoll = std::move(epoll);
        parts.wake = std::move(wake);
        parts.mount = std::move(root);
        RegistrationProgress ready;
        ready.complete = true;
        ready.watchedDirectories = subtree ? 0 : 1; // a mark covers every folder: none is counted
        ready.backend = ChangeBackend::Fanotify;
        std::vector<ChangeRecord> none;
        sink.deliver(none, ready);
        return std::unique_ptr<FanotifyBackend>(
            new FanotifyBackend(std::move(parts), rootPath, givenPath, filter, subtree, sink));
    } catch (const std::system_error& error) {
        ec = error.code();
    } catch (const std::bad_alloc&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
    }
    return nullptr;
}

FanotifyBackend::FanotifyBackend(Parts parts, std::string rootPath, const std::string& givenPath, DWORD filter,
                                 bool subtree, ChangeQueue& sink)
    : m_fanotify(std::move(parts.fanotify)), m_epoll(std::move(parts.epoll)), m_mount(std::move(parts.mount)),
      m_guard(std::move(parts.guard)), m_accessTimes(std::move(parts.accessTimes)), m_rootPath(std::move(rootPath)),
      m_filter(filter), m_subtree(subtree), m_rootKey(std::move(parts.rootKey)), m_sink(sink),
      m_reader(std::move(parts.wake), sink)
{
    clearCache();
    // Only these names can change where the path leads (a link on the way, a folder on it, the directory
    // itself); a removal or rename of any of them anywhere on the file system has the path looked up again.
    for (std::size_t at = 0; at < givenPath.size();) {
        const std::size_t end = std::min(givenPath.find('/', at), givenPath.size());
        if (end > at) {
            m_wayNames.insert(givenPath.substr(at, end - at));
        }
        at = end + 1;
    }
    m_reader.start([this] { loop(); });
}

bool FanotifyBackend::onTheWay(std::string_view name) const
{
    return m_wayNames.count(std::string(name)) != 0;
}

FanotifyBackend::~FanotifyBackend() = default;

void FanotifyBackend::loop()
{
    while (!m_reader.stopping()) {
        std::array<epoll_event, 2> events{};
        const int n = ::epoll_wait(m_epoll.get(), events.data(), static_cast<int>(events.size()), -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(lastError(), "epoll_wait");
        }
        for (int i = 0; i < n; ++i) {
            if (events[static_cast<std::size_t>(i)].data.fd == m_reader.wake()) {
                return;
            }
        }
        drain();
        publish(true);
        if (std::exchange(m_checkWay, false) && !m_guard->holds()) {
            m_sink.markGone();
            m_fanotify.reset();
            return;
        }
    }
}

void FanotifyBackend::drain()
{
    alignas(fanotify_event_metadata) std::array<char, 65536> buffer;
    int reads = 0;
    while (!m_reader.stopping()) {
        const ssize_t n = ::read(m_fanotify.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                break;
            }
            throw std::system_error(lastError(), "read fanotify");
        }
        nameProcesses(buffer.data(), static_cast<std::size_t>(n));
        // Records are padded to 4 bytes only, and the metadata holds 8-byte fields: each is copied out before
        // it is read.
        std::size_t index = 0;
        for (std::size_t offset = 0; offset + sizeof(fanotify_event_metadata) <= static_cast<std::size_t>(n);) {
            fanotify_event_metadata metadata{};
            std::memcpy(&metadata, buffer.data() + offset, sizeof metadata);
            if (metadata.event_len < sizeof metadata || offset + metadata.event_len > static_cast<std::size_t>(n)) {
                break;
            }
            m_process = index < m_eventProcesses.size() ? std::move(m_eventProcesses[index]) : ChangeProcess{};
            ++index;
            handle(metadata, buffer.data() + offset, metadata.event_len);
            offset += metadata.event_len;
        }
        m_process = {};
        if (++reads % kReadsBetweenPublishes == 0) {
            publish(false);
        }
    }
}

void FanotifyBackend::nameProcesses(const char* data, std::size_t length)
{
    // Every event of the read brought a descriptor into our table. All are closed before any event is handled,
    // so a read of many events never leaves the resolving of directories short of descriptors.
    m_processNames.nextRead();
    m_eventProcesses.clear();
    for (std::size_t offset = 0; offset + sizeof(fanotify_event_metadata) <= length;) {
        fanotify_event_metadata metadata{};
        std::memcpy(&metadata, data + offset, sizeof metadata);
        if (metadata.event_len < sizeof metadata || offset + metadata.event_len > length) {
            break;
        }
        FileDescriptor pidfd;
        bool named = false; // an event without a pidfd record comes from a reader that did not ask for one
        for (std::size_t at = offset + metadata.metadata_len;
             at + sizeof(fanotify_event_info_header) <= offset + metadata.event_len;) {
            fanotify_event_info_header header{};
            std::memcpy(&header, data + at, sizeof header);
            if (header.len == 0 || at + header.len > offset + metadata.event_len) {
                break;
            }
            if (header.info_type == FAN_EVENT_INFO_TYPE_PIDFD && header.len >= sizeof(fanotify_event_info_pidfd)) {
                fanotify_event_info_pidfd info{};
                std::memcpy(&info, data + at, sizeof info);
                pidfd.reset(info.pidfd);
                named = true;
            }
            at += header.len;
        }
        const auto id = metadata.pid > 0 ? static_cast<std::uint32_t>(metadata.pid) : 0U;
        // Without pidfds at all (an older kernel) nothing can prove an ID still names the same process.
        m_eventProcesses.push_back(named ? m_processNames.name(id, pidfd.get()) : ChangeProcess{id, {}});
        offset += metadata.event_len;
    }
}

void FanotifyBackend::handle(const fanotify_event_metadata& event, const char* data, std::size_t length)
{
    if (event.vers != FANOTIFY_METADATA_VERSION) {
        throw std::runtime_error("fanotify events of version " + std::to_string(event.vers) + " are not understood");
    }
    if ((event.mask & FAN_Q_OVERFLOW) != 0) {
        m_slots.push_back({0, {}, {}, {}, true});
        // Renames may be among what was lost, so no cached path can be trusted any more.
        clearCache();
        m_checkWay = true;
        return;
    }
    FidRecord entry;
    FidRecord from;
    FidRecord to;
    FidRecord target;
    const auto* at = data + event.metadata_len;
    const auto* end = data + length;
    while (at + sizeof(fanotify_event_info_header) <= end) {
        fanotify_event_info_header header{};
        std::memcpy(&header, at, sizeof header);
        if (header.len == 0) {
            break;
        }
        const auto* fid = reinterpret_cast<const fanotify_event_info_fid*>(at);
        switch (header.info_type) {
        case FAN_EVENT_INFO_TYPE_DFID_NAME:
            entry = readFid(fid, true);
            break;
        case FAN_EVENT_INFO_TYPE_OLD_DFID_NAME:
            from = readFid(fid, true);
            break;
        case FAN_EVENT_INFO_TYPE_NEW_DFID_NAME:
            to = readFid(fid, true);
            break;
        case FAN_EVENT_INFO_TYPE_FID:
            target = readFid(fid, false);
            break;
        default:
            break;
        }
        at += header.len;
    }
    if ((event.mask & FAN_RENAME) != 0 && from.handle != nullptr && to.handle != nullptr) {
        onRename(event.mask, from.key, from.handle, from.name, to.key, to.handle, to.name, target.key);
    } else if (entry.handle != nullptr) {
        onEntry(event.mask, entry.key, entry.handle, entry.name);
        if ((event.mask & (FAN_DELETE | FAN_ONDIR)) == (FAN_DELETE | FAN_ONDIR) && !target.key.empty()) {
            // Changes in the removed directory that we met after it was gone learn its name here.
            // When its parent has gone too (a tree removed bottom up), they wait for the parent's removal.
            const std::optional<std::string> parent = resolve(entry.key, entry.handle);
            const std::optional<std::string> relative = parent ? relativeDirectory(*parent) : std::nullopt;
            for (Slot& slot : m_slots) {
                if (!slot.waitingFor.empty() && slot.waitingFor == target.key) {
                    if (!parent) {
                        slot.waitingFor = entry.key;
                        slot.name = std::string(entry.name) + '/' + slot.name;
                        continue;
                    }
                    slot.waitingFor.clear();
                    if (!relative || !m_subtree) {
                        slot.action = 0;
                    } else {
                        const std::string directory =
                            relative->empty() ? std::string(entry.name) : *relative + '/' + std::string(entry.name);
                        slot.path = directory + '/' + slot.name;
                    }
                }
            }
            m_paths.erase(target.key);
        }
    }
}

void FanotifyBackend::onEntry(std::uint64_t mask, const std::string& directoryKey, const void* handle,
                              std::string_view name)
{
    const bool isDirectory = (mask & FAN_ONDIR) != 0;
    if ((mask & FAN_DELETE) != 0 && onTheWay(name)) {
        m_checkWay = true;
    }
    if (name.empty() || name == ".") {
        return; // an event about the root of a file system
    }
    const bool names = reportsName(m_filter, isDirectory);
    const bool created = (mask & FAN_CREATE) != 0;
    const bool deleted = (mask & FAN_DELETE) != 0;
    const auto changeBits = static_cast<std::uint32_t>(mask & (FAN_ACCESS | FAN_MODIFY | FAN_ATTRIB));
    // Reading a directory, our own listings included, is never a change.
    const bool readOnly = isDirectory && (changeBits & (FAN_ACCESS | FAN_ATTRIB)) == FAN_ACCESS;
    const std::optional<std::string> directory = resolve(directoryKey, handle);
    if (!directory) {
        // Gone before we looked: the event that removes it may still name it.
        if (created && names) {
            m_slots.push_back({FILE_ACTION_ADDED, {}, directoryKey, std::string(name), false, m_process});
        }
        if (!readOnly && modificationAction(m_filter, changeBits) != 0) {
            m_slots.push_back({FILE_ACTION_MODIFIED, {}, directoryKey, std::string(name), false, m_process});
        }
        if (deleted && names) {
            m_slots.push_back({FILE_ACTION_REMOVED, {}, directoryKey, std::string(name), false, m_process});
        }
        return;
    }
    const std::optional<std::string> relative = relativeDirectory(*directory);
    if (!relative) {
        return;
    }
    const std::string path = relative->empty() ? std::string(name) : *relative + '/' + std::string(name);
    // The kernel merges events on one name that wait in its queue into one mask, losing their order: an
    // entry there now was removed before it was made again, one that is not was made before it went.
    struct stat st
    {
    };
    const bool recreated =
        created && deleted && ::fstatat(m_mount.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH) == 0;
    const bool modified = !readOnly && (modificationAction(m_filter, changeBits) != 0 ||
                                        (mayMoveLastAccess(m_filter, changeBits) && m_accessTimes->changed(path)));
    if (recreated && names) {
        add(FILE_ACTION_REMOVED, *relative, name);
    }
    if (created && names) {
        add(FILE_ACTION_ADDED, *relative, name);
    }
    if (modified) {
        add(FILE_ACTION_MODIFIED, *relative, name);
    }
    if (deleted && !recreated && names) {
        add(FILE_ACTION_REMOVED, *relative, name);
    }
}

void FanotifyBackend::onRename(std::uint64_t mask, const std::string& fromKey, const void* fromHandle,
                               std::string_view fromName, const std::string& toKey, const void* toHandle,
                               std::string_view toName, const std::string& targetKey)
{
    const bool isDirectory = (mask & FAN_ONDIR) != 0;
    const std::optional<std::string> fromDirectory = resolve(fromKey, fromHandle);
    const std::optional<std::string> toDirectory = resolve(toKey, toHandle);
    const std::optional<std::string> fromRelative = fromDirectory ? relativeDirectory(*fromDirectory) : std::nullopt;
    const std::optional<std::string> toRelative = toDirectory ? relativeDirectory(*toDirectory) : std::nullopt;
    if (onTheWay(fromName) || onTheWay(toName)) {
        m_checkWay = true;
    }
    if (isDirectory) {
        if (fromDirectory) {
            moveCached(*fromDirectory + (fromDirectory->size() > 1 ? "/" : "") + std::string(fromName),
                       toDirectory ? (toDirectory->size() > 1 ? *toDirectory + '/' : *toDirectory) + std::string(toName)
                                   : std::string());
        }
        if (!targetKey.empty()) {
            m_paths.erase(targetKey);
        }
    }
    const bool names = reportsName(m_filter, isDirectory);
    if (fromRelative && toRelative) {
        if (names) {
            add(FILE_ACTION_RENAMED_OLD_NAME, *fromRelative, fromName);
            add(FILE_ACTION_RENAMED_NEW_NAME, *toRelative, toName);
        }
    } else if (fromRelative) {
        if (names) {
            add(FILE_ACTION_REMOVED, *fromRelative, fromName);
        }
    } else if (toRelative) {
        if (names) {
            add(FILE_ACTION_ADDED, *toRelative, toName);
        }
        if (isDirectory && m_subtree) {
            listArrived(toRelative->empty() ? std::string(toName) : *toRelative + '/' + std::string(toName));
        }
    }
}

std::optional<std::string> FanotifyBackend::resolve(const std::string& key, const void* handle)
{
    if (const auto it = m_paths.find(key); it != m_paths.end()) {
        return it->second;
    }
    // The handle is copied out of the read buffer, where it need not be aligned for file_handle.
    std::vector<std::uint64_t> aligned((key.size() + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::memcpy(aligned.data(), handle, key.size());
    const FileDescriptor directory(
        ::open_by_handle_at(m_mount.get(), reinterpret_cast<file_handle*>(aligned.data()), O_PATH | O_CLOEXEC));
    if (!directory.valid()) {
        return std::nullopt;
    }
    std::optional<std::string> named = linkTarget(directory.get());
    if (!named && errno == ENAMETOOLONG) {
        named = deepPath(directory.get());
    }
    if (!named) {
        return std::nullopt;
    }
    std::string path = std::move(*named);
    // The kernel names a directory by a path through the mount we opened it from; that path may lead
    // elsewhere (the directory was removed, lies outside a bind mount's root, or moved just now). Only a path
    // that leads back to the same directory is taken, so a change is never filed under another's name.
    struct stat viaHandle
    {
    };
    struct stat viaPath
    {
    };
    const FileDescriptor viaName(path.front() == '/' ? openLongPath(path, O_PATH | O_CLOEXEC) : -1);
    if (!viaName.valid() || ::fstat(directory.get(), &viaHandle) != 0 || ::fstat(viaName.get(), &viaPath) != 0 ||
        viaHandle.st_dev != viaPath.st_dev || viaHandle.st_ino != viaPath.st_ino) {
        return std::nullopt;
    }
    if (m_paths.size() >= kCachedDirectories) {
        clearCache();
    }
    m_paths.emplace(key, path);
    return path;
}

std::optional<std::string> FanotifyBackend::relativeDirectory(const std::string& absolute) const
{
    if (absolute == m_rootPath) {
        return std::string();
    }
    if (!m_subtree) {
        return std::nullopt;
    }
    // "/a/bc" is not below "/a/b": the separator must follow the root's own name.
    const std::size_t prefix = m_rootPath == "/" ? 1 : m_rootPath.size() + 1;
    if (absolute.size() > prefix && absolute.compare(0, m_rootPath.size(), m_rootPath) == 0 &&
        absolute[prefix - 1] == '/') {
        return absolute.substr(prefix);
    }
    return std::nullopt;
}

void FanotifyBackend::moveCached(const std::string& from, const std::string& to)
{
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        std::string& path = it->second;
        if (path.compare(0, from.size(), from) == 0 && (path.size() == from.size() || path[from.size()] == '/')) {
            if (to.empty()) {
                it = m_paths.erase(it); // moved where we cannot name it: looked up again when next met
                continue;
            }
            path.replace(0, from.size(), to);
        }
        ++it;
    }
}

void FanotifyBackend::clearCache()
{
    m_paths.clear();
    m_paths.emplace(m_rootKey, m_rootPath);
}

void FanotifyBackend::add(DWORD action, const std::string& directory, std::string_view name)
{
    // What a moved-in directory holds is told as the mover's doing: its arrival is what made the change.
    m_slots.push_back({action,
                       directory.empty() ? std::string(name) : directory + '/' + std::string(name),
                       {},
                       {},
                       false,
                       m_process});
}

void FanotifyBackend::listArrived(const std::string& relative)
{
    std::vector<std::string> pending{relative};
    while (!pending.empty()) {
        const std::string directory = std::move(pending.back());
        pending.pop_back();
        const FileDescriptor fd(
            ::openat(m_mount.get(), directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            continue;
        }
        std::vector<std::string> below;
        listDirectory(fd.get(), [&](std::string_view name, bool isDirectory) {
            if (reportsName(m_filter, isDirectory)) {
                add(FILE_ACTION_ADDED, directory, name);
            }
            if (isDirectory) {
                below.push_back(directory + '/' + std::string(name));
            }
            return true;
        });
        // Reversed, so the walk takes the first listed first.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
}

void FanotifyBackend::publish(bool endOfDrain)
{
    std::vector<ChangeRecord> records;
    RegistrationProgress ready;
    ready.complete = true;
    ready.watchedDirectories = m_subtree ? 0 : 1;
    ready.backend = ChangeBackend::Fanotify;
    while (!m_slots.empty()) {
        Slot& front = m_slots.front();
        if (!front.waitingFor.empty()) {
            if (!endOfDrain) {
                break;
            }
            front.action = 0; // the queue is empty and nothing named its directory: it left no trace
        }
        if (front.lost) {
            m_sink.deliver(records, ready);
            records.clear();
            m_sink.markOverflow();
        } else if (front.action != 0) {
            records.push_back({front.action, encodeName(front.path), std::move(front.process)});
        }
        m_slots.pop_front();
    }
    m_sink.deliver(records, ready);
}

} // namespace tervane::platform
