// SPDX-License-Identifier: MIT
#include "ui/PropertiesDialog.h"

#include "base/VisibleText.h"
#include "log/Schema.h"
#include "platform/Platform.h"
#include "ui/Text.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <array>
#include <string>

namespace tervane {

namespace {

using Type = platform::EntryDetails::Type;

// Names and paths as the log shows them, so the window cannot be told apart by a hidden character.
QString shownName(std::string_view bytes)
{
    return toQt(visibleText(bytes));
}

QString localTime(std::chrono::sys_seconds time)
{
    return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString kindText(Type type)
{
    switch (type) {
    case Type::File:
        return QStringLiteral("File");
    case Type::Directory:
        return QStringLiteral("Folder");
    case Type::SymbolicLink:
        return QStringLiteral("Symbolic link");
    case Type::NamedPipe:
        return QStringLiteral("Named pipe");
    case Type::Socket:
        return QStringLiteral("Socket");
    case Type::CharacterDevice:
        return QStringLiteral("Character device");
    case Type::BlockDevice:
        return QStringLiteral("Block device");
    case Type::Other:
        break;
    }
    return QStringLiteral("Other");
}

QString permissionText(std::uint32_t mode)
{
    // Owner, group and others, each read, write and execute: the POSIX mode bits from 0400 down to 01.
    std::string rwx = "---------";
    for (std::size_t i = 0; i < rwx.size(); ++i) {
        if ((mode & (0400u >> i)) != 0) {
            rwx.at(i) = "rwx"[i % 3];
        }
    }
    // The special bits share the execute column, as ls shows them: lower case when execute is also set.
    const auto special = [&rwx](std::size_t column, bool set, char letter) {
        if (set) {
            rwx.at(column) = rwx.at(column) == 'x' ? letter : static_cast<char>(letter - 'a' + 'A');
        }
    };
    constexpr std::uint32_t kSetUserId = 04000;
    constexpr std::uint32_t kSetGroupId = 02000;
    constexpr std::uint32_t kSticky = 01000;
    special(2, (mode & kSetUserId) != 0, 's');
    special(5, (mode & kSetGroupId) != 0, 's');
    special(8, (mode & kSticky) != 0, 't');
    return QStringLiteral("%1 (%2)")
        .arg(QString::fromLatin1(rwx.c_str()))
        .arg(static_cast<uint>(mode & 07777), 4, 8, QLatin1Char('0'));
}

QString nameOrNumber(const std::string& name, std::uint32_t id)
{
    return name.empty() ? QString::number(id) : QString::fromLocal8Bit(name.c_str());
}

} // namespace

bool readEntryFacts(std::string_view path, EntryFacts& facts, std::error_code& ec)
{
    platform::EntryDetails details;
    if (!platform::GetEntryDetails(path, details, &ec)) {
        return false;
    }

    // A folder given with a trailing delimiter still has a name.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    const std::size_t split = trimmed.rfind('/');
    if (trimmed == "/") {
        facts.name = QStringLiteral("/");
        facts.location.clear();
    } else if (split == std::string_view::npos) {
        facts.name = shownName(trimmed);
        facts.location.clear();
    } else {
        facts.name = shownName(trimmed.substr(split + 1));
        facts.location = shownName(trimmed.substr(0, split + 1));
    }

    facts.kind = kindText(details.type);
    facts.size = details.type == Type::Directory
                     ? QString()
                     : QStringLiteral("%1 bytes").arg(QLocale().toString(static_cast<qulonglong>(details.size)));
    facts.modified = localTime(details.modified);
    facts.accessed = localTime(details.accessed);
    facts.changed = localTime(details.changed);
    facts.permissions = permissionText(details.permissions);
    facts.owner = nameOrNumber(details.ownerName, details.ownerId);
    facts.group = nameOrNumber(details.groupName, details.groupId);
    facts.linkTarget = shownName(details.linkTarget);
    return true;
}

PropertiesDialog::PropertiesDialog(const EntryFacts& facts, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PropertiesDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 Properties").arg(facts.name));

    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("Name:"), "name", facts.name);
    addRow(form, QStringLiteral("Location:"), "location", facts.location);
    addRow(form, QStringLiteral("Kind:"), "kind", facts.kind);
    addRow(form, QStringLiteral("Link target:"), "linkTarget", facts.linkTarget);
    addRow(form, QStringLiteral("Size:"), "size", facts.size);
    addRow(form, QStringLiteral("Modified:"), "modified", facts.modified);
    addRow(form, QStringLiteral("Accessed:"), "accessed", facts.accessed);
    addRow(form, QStringLiteral("Changed:"), "changed", facts.changed);
    addRow(form, QStringLiteral("Permissions:"), "permissions", facts.permissions);
    addRow(form, QStringLiteral("Owner:"), "owner", facts.owner);
    addRow(form, QStringLiteral("Group:"), "group", facts.group);
    addRow(form, toQt(columnSchema(LogColumn::Process).caption) + u':', "process", facts.process);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PropertiesDialog::addRow(QFormLayout* form, const QString& caption, const char* name, const QString& value)
{
    auto* label = new QLabel(value);
    label->setObjectName(QString::fromLatin1(name));
    // Names are data, not markup; and a path is worth copying.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Built here rather than by the form, which would leave the caption's text format automatic.
    auto* captionLabel = new QLabel(caption);
    captionLabel->setTextFormat(Qt::PlainText);
    form->addRow(captionLabel, label);
    // Rows that mean nothing for this kind of entry (a folder's size, a file's link target) are left out.
    form->setRowVisible(label, !value.isEmpty());
}

} // namespace tervane
