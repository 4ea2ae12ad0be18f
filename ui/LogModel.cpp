// SPDX-License-Identifier: MIT
#include "ui/LogModel.h"

#include "base/VisibleText.h"
#include "log/Schema.h"
#include "ui/Text.h"

#include <QString>

#include <array>

namespace tervane {

namespace {

// Size and Attrs are aligned right in both the cells and the header.
bool rightAligned(int column)
{
    return column == static_cast<int>(LogColumn::Size) || column == static_cast<int>(LogColumn::Attrs);
}

} // namespace

LogModel::LogModel(const LogStore& store, QObject* parent) : QAbstractTableModel(parent), m_store(store)
{
    // Single-shot and only started when idle: a steady stream of changes still gets shown every
    // kFlushDelayMs instead of being postponed for as long as it lasts.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogModel::flush);
    // A zero timer runs when the events already waiting have been handled: one slice per turn of the loop.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(0);
    connect(&m_searchTimer, &QTimer::timeout, this, &LogModel::searchSlice);
}

int LogModel::rowCount(const QModelIndex& parent) const
{
    // Rows appended but not yet flushed, and rows a search slice found but has not yet announced,
    // are left out until their insertion is announced. Example: 100 matching rows with 3 pending
    // and none found gives 97.
    return parent.isValid() ? 0 : static_cast<int>(matchingRows() - m_pending - m_found);
}

int LogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

void LogModel::showProcessColumn(bool shown)
{
    constexpr int kProcess = static_cast<int>(LogColumn::Process);
    // The Process column is the last one, so it is shown exactly when m_columns goes past its
    // index; a repeated call changes nothing.
    if (shown == (m_columns > kProcess)) {
        return;
    }
    if (shown) {
        beginInsertColumns({}, kProcess, kProcess);
        m_columns = kProcess + 1;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, kProcess, kProcess);
        m_columns = kProcess;
        endRemoveColumns();
    }
}

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    // Positions count from the newest row, since flushed rows are inserted at row 0; adding
    // m_pending skips the newest rows whose insertion is not yet announced.
    const std::size_t at = storeRow(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        // Escaped as the companion escapes them, so a name with a newline or a right-to-left override
        // cannot show as another. Only the display is escaped: commands use the stored bytes.
        return toQt(visibleText(m_store.cell(at, static_cast<LogColumn>(index.column()))));
    }
    case Qt::ForegroundRole:
        return kindColor(m_store.kind(at));
    case Qt::TextAlignmentRole:
        if (rightAligned(index.column())) {
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        }
        return {};
    case kKindRole:
        return static_cast<int>(m_store.kind(at));
    default:
        return {};
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the current columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        const std::string_view caption = columnSchema(static_cast<LogColumn>(section)).caption;
        return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
    }
    if (role == Qt::TextAlignmentRole && rightAligned(section)) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

void LogModel::rowAppended()
{
    // While narrowing, a new row that does not match is dropped here and never counted.
    if (m_narrowing && !m_narrowed.rowAppended(m_store)) {
        return;
    }
    ++m_pending;
    // Started only if idle, so the first arrival sets the deadline and later ones do not push it
    // back.
    if (!m_flushTimer.isActive()) {
        m_flushTimer.start();
    }
}

void LogModel::flush()
{
    m_flushTimer.stop();
    if (m_pending == 0) {
        return;
    }
    // New rows go in at the top: 3 pending rows become rows 0 to 2. m_pending is zeroed between
    // begin and end so rowCount grows by exactly that many.
    beginInsertRows(QModelIndex(), 0, static_cast<int>(m_pending) - 1);
    m_pending = 0;
    endInsertRows();
}

void LogModel::beginClear()
{
    // The caller empties the store between beginClear and endClear; a flush in between would
    // announce rows about to vanish.
    m_flushTimer.stop();
    beginResetModel();
}

void LogModel::endClear()
{
    m_pending = 0;
    m_narrowed.clear();
    m_searchTimer.stop();
    endResetModel();
}

void LogModel::narrow(const std::optional<RowQuery>& query)
{
    // Nothing happens when both give no query, or when the new query equals the one in force.
    if (query.has_value() == m_narrowing && (!query || *query == m_narrowed.query())) {
        return;
    }
    m_flushTimer.stop();
    // A reset, not row moves: any row may enter or leave the list, and rows waiting to flush are
    // dropped with it.
    beginResetModel();
    m_pending = 0;
    m_narrowing = query.has_value();
    m_narrowed.restart(m_store, query.value_or(RowQuery{}));
    if (!m_narrowing) {
        m_narrowed.clear();
    }
    endResetModel();
    if (searching()) {
        // The first slice runs at once; the rest follow one per turn of the event loop.
        searchSlice(); // the newest matches show at once
    }
}

const RowQuery* LogModel::narrowingQuery() const
{
    return m_narrowing ? &m_narrowed.query() : nullptr;
}

std::size_t LogModel::matchingRows() const
{
    return m_narrowing ? m_narrowed.size() : m_store.size();
}

void LogModel::searchSlice()
{
    if (!searching()) {
        return;
    }
    // first is taken before m_found is set, because rowCount subtracts m_found; zeroing it before
    // endInsertRows makes the count grow by what was found. Found rows go at the bottom, after
    // those shown.
    const int first = rowCount();
    m_found = m_narrowed.searchSome(m_store, kSearchSlice);
    if (m_found != 0) {
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(m_found) - 1);
        m_found = 0;
        endInsertRows();
    }
    if (searching()) {
        m_searchTimer.start();
    } else {
        emit searchFinished();
    }
}

void LogModel::finishSearch()
{
    // Runs every remaining slice now, then flushes pending rows, so every matching row is in the
    // list when it returns.
    while (searching()) {
        searchSlice();
    }
    m_searchTimer.stop();
    flush();
}

std::size_t LogModel::storeRow(int row) const
{
    const std::size_t at = static_cast<std::size_t>(row) + m_pending;
    return m_narrowing ? m_narrowed.storeRow(m_store, at) : at;
}

std::optional<int> LogModel::rowOfStoreRow(std::size_t storeIndex) const
{
    std::optional<std::size_t> at = storeIndex;
    if (m_narrowing) {
        at = m_narrowed.rowOf(m_store, storeIndex);
    }
    // No view row for a store row that does not match, is still pending, or lies beyond the rows
    // found so far. Example: with 2 pending, position 1 gives nothing and position 5 gives row 3.
    if (!at || *at < m_pending || *at - m_pending >= static_cast<std::size_t>(rowCount())) {
        return std::nullopt;
    }
    return static_cast<int>(*at - m_pending);
}

EntryKind LogModel::kindAt(int row) const
{
    return m_store.kind(storeRow(row));
}

QColor LogModel::kindColor(EntryKind kind)
{
    const Rgb c = kindSchema(kind).colour;
    return {c.red, c.green, c.blue};
}

} // namespace tervane
