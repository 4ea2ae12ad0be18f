// SPDX-License-Identifier: MIT
#include "cli/OwnOutputs.h"

#include "base/UtilFuncs.h"

#include <algorithm>
#include <utility>

namespace tervane::cli {

namespace {

using namespace platform;

std::uint64_t fileIndex(const BY_HANDLE_FILE_INFORMATION& information)
{
    return std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
}

} // namespace

OwnOutputs::OwnOutputs(std::string_view directory, const std::vector<HANDLE>& outputs)
    : m_directory(AddBackslash(directory))
{
    // With the delimiter, a directory given as a symbolic link is described by where it leads, as watched.
    BY_HANDLE_FILE_INFORMATION watched;
    if (!GetFileInformationByPath(m_directory, watched)) {
        return; // nothing to watch: the watch says so itself
    }
    for (const HANDLE output : outputs) {
        BY_HANDLE_FILE_INFORMATION information;
        // The watch stays on its directory's file system, so a file on another one is never in the tree.
        if (GetFileType(output) != FILE_TYPE_DISK || !GetFileInformationByHandle(output, information) ||
            information.dwVolumeSerialNumber != watched.dwVolumeSerialNumber) {
            continue;
        }
        const std::uint64_t index = fileIndex(information);
        const bool known = std::any_of(m_files.begin(), m_files.end(), [&](const OwnFile& file) {
            return file.volume == information.dwVolumeSerialNumber && file.index == index;
        });
        if (!known) { // standard output and error are often one file (2>&1)
            m_files.push_back({output, information.dwVolumeSerialNumber, index, {}});
        }
    }
}

bool OwnOutputs::detached(const OwnFile& file) const
{
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileInformationByHandle(file.handle, information) && information.nNumberOfLinks == 0;
}

bool OwnOutputs::isOwnChange(TWatchAction action, std::string_view fileName)
{
    if (m_files.empty()) {
        return false;
    }
    const std::optional<std::size_t> renamedAway = std::exchange(m_renamedAway, std::nullopt);
    if (action == TWatchAction::waRenameNew && renamedAway) {
        // A rename comes as its two halves, one right after the other: the new name is the file's, whatever
        // has become of that name by now.
        m_files[*renamedAway].lastName = fileName;
        return true;
    }
    if (action == TWatchAction::waRemove || action == TWatchAction::waRenameOld) {
        // The entry is gone, so only the name the file last went by can tell.
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (!m_files[i].lastName.empty() && m_files[i].lastName == fileName) {
                if (action == TWatchAction::waRenameOld) {
                    m_renamedAway = i;
                }
                return true;
            }
        }
        return false;
    }

    BY_HANDLE_FILE_INFORMATION entry;
    const bool found = GetFileInformationByPath(m_directory + std::string(fileName), entry);
    for (OwnFile& file : m_files) {
        if (found && entry.dwVolumeSerialNumber == file.volume && fileIndex(entry) == file.index) {
            file.lastName = fileName;
            return true;
        }
    }
    for (OwnFile& file : m_files) {
        if (file.lastName.empty() || file.lastName != fileName) {
            continue;
        }
        if (!found) {
            return true; // the file was renamed or removed after this change of it
        }
        // Another entry has the name now. A file with no name left is still written, and the kernel reports
        // that under its last name: taking those changes for ours also hides the other entry's, but telling
        // them apart is impossible, and reporting ours would make each line make the next.
        if (detached(file)) {
            return action == TWatchAction::waModify;
        }
        file.lastName.clear();
    }
    return false;
}

} // namespace tervane::cli
