// SPDX-License-Identifier: MIT
#pragma once
// The log's vocabulary, written once: column captions and their JSON keys, the action texts and the option
// words for them, the notification kinds' captions and words, and each entry kind's legend text, JSON name
// and colour. The window, the companion and its options all read these tables. Constants; any thread.

#include "log/LogRow.h"
#include "watch/WatchTypes.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tervane {

struct Rgb
{
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct ColumnSchema
{
    LogColumn column;
    std::string_view caption; ///< the list's header
    std::string_view jsonKey; ///< the key in `tervane-watch --json`
};

/// In display order, which is also the order of the companion's cells and keys.
inline constexpr std::array<ColumnSchema, kLogColumnCount> kColumnSchema{{
    {LogColumn::Timestamp, "Timestamp", "timestamp"},
    {LogColumn::Action, "Action", "action"},
    {LogColumn::Name, "Name", "name"},
    {LogColumn::Location, "Location", "location"},
    {LogColumn::Size, "Size [B]", "size"},
    {LogColumn::Modified, "Modified", "modified"},
    {LogColumn::Attrs, "Attrs", "attrs"},
    {LogColumn::Process, "Process", "process"},
}};

struct ActionSchema
{
    TWatchAction action;
    std::string_view text; ///< the log's Action cell and the Filter > Actions menu caption
    std::string_view word; ///< the companion's --actions word: the caption lower-cased and hyphenated
};

/// In ordinal (and menu) order.
inline constexpr std::array<ActionSchema, 5> kActionSchema{{
    {TWatchAction::waAdd, "Add", "add"},
    {TWatchAction::waRemove, "Remove", "remove"},
    {TWatchAction::waModify, "Modify", "modify"},
    {TWatchAction::waRenameOld, "Rename (Old)", "rename-old"},
    {TWatchAction::waRenameNew, "Rename (New)", "rename-new"},
}};

struct NotifySchema
{
    TWatchFilter filter;
    std::string_view caption; ///< the Filter > Notifications menu caption
    std::string_view word;    ///< the companion's --notify word
};

/// In ordinal (and menu) order.
inline constexpr std::array<NotifySchema, 8> kNotifySchema{{
    {TWatchFilter::wfFilename, "File name", "file-name"},
    {TWatchFilter::wfDirname, "Directory name", "directory-name"},
    {TWatchFilter::wfAttrs, "Attributes", "attributes"},
    {TWatchFilter::wfSize, "Size", "size"},
    {TWatchFilter::wfLastWrite, "Last write", "last-write"},
    {TWatchFilter::wfLastAccess, "Last access", "last-access"},
    {TWatchFilter::wfCreation, "Creation", "creation"},
    {TWatchFilter::wfSecurity, "Security", "security"},
}};

struct KindSchema
{
    EntryKind kind;
    std::string_view legend;   ///< the legend's label beside the swatch
    std::string_view jsonName; ///< the "kind" value in `tervane-watch --json`
    Rgb colour;                ///< the row's text, the legend's swatch and the terminal line
};

/// In the legend's order.
inline constexpr std::array<KindSchema, 3> kKindSchema{{
    {EntryKind::File, "File", "file", {0, 0, 255}},
    {EntryKind::Folder, "Directory", "folder", {0, 128, 0}},
    {EntryKind::Removed, "Removed entry", "removed", {255, 0, 0}},
}};

[[nodiscard]] constexpr const ColumnSchema& columnSchema(LogColumn column)
{
    return kColumnSchema[static_cast<std::size_t>(column)];
}

[[nodiscard]] constexpr const ActionSchema& actionSchema(TWatchAction action)
{
    return kActionSchema[static_cast<std::size_t>(action)];
}

[[nodiscard]] constexpr const NotifySchema& notifySchema(TWatchFilter filter)
{
    return kNotifySchema[static_cast<std::size_t>(filter)];
}

[[nodiscard]] constexpr const KindSchema& kindSchema(EntryKind kind)
{
    for (const KindSchema& k : kKindSchema) {
        if (k.kind == kind) {
            return k;
        }
    }
    return kKindSchema.back(); // unreachable for a valid kind
}

// The lookups index by ordinal, so each table must list its elements in ordinal order.
static_assert([] {
    for (std::size_t i = 0; i < kColumnSchema.size(); ++i) {
        if (static_cast<std::size_t>(kColumnSchema[i].column) != i) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kActionSchema.size(); ++i) {
        if (static_cast<std::size_t>(kActionSchema[i].action) != i) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kNotifySchema.size(); ++i) {
        if (static_cast<std::size_t>(kNotifySchema[i].filter) != i) {
            return false;
        }
    }
    return true;
}());

} // namespace tervane
