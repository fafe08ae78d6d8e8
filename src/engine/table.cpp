/*
 * Table keeps one table's snapshot from the shared TableStore, the list of snapshot rows that pass
 * the filter, and a position in that list, while it moves between the Closed, Browse, Edit and
 * Insert states. open takes a hold on the file and reads a snapshot. Every write goes through
 * TableStore::write and is followed by reload, which reads a fresh snapshot, rebuilds the visible
 * rows and tries to keep the cursor on the same record number. The file identity taken at open
 * guards reload, post and remove: if it changes, record numbers may now name other records, so the
 * table closes or the write fails. Edits wait in a buffer with one changed flag per field until
 * post writes them.
 */
#include "engine/table.h"

#include "engine/cursor/record_filter.h"
#include "engine/dbf/dbf_format.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"

#include <algorithm>

namespace kadrela::engine {

Table::Table() = default;
Table::~Table() = default;

void Table::open(std::string_view path, bool exclusive)
{
    // Reopening first drops any previous hold, snapshot and unposted edit.
    close();
    // The hold and snapshot go into locals and reach the members only once both succeed, so a
    // throw leaves the table closed.
    std::string p(path);
    std::unique_ptr<TableStore::Hold> hold =
        exclusive ? TableStore::instance().useExclusively(p) : TableStore::instance().useShared(p);
    auto snapshot = TableStore::instance().read(p);
    m_path = std::move(p);
    m_hold = std::move(hold);
    m_snapshot = std::move(snapshot);
    // Later reads and writes compare against this identity to detect a pack or restructure.
    m_fileIdentity = m_snapshot->fileIdentity();
    m_fields = m_snapshot->fields();
    m_filterText.clear();
    m_state = State::Browse;
    applyFilter(std::nullopt);
}

void Table::close()
{
    m_state = State::Closed;
    m_snapshot.reset();
    m_hold.reset();
    m_visible.clear();
    m_buffer.clear();
    m_changed.clear();
    m_filterText.clear();
    m_eof = m_bof = true;
}

void Table::requireOpen() const
{
    if (m_state == State::Closed)
        throw Error("Table is not open");
}

void Table::requireBrowse(const char *what) const
{
    requireOpen();
    if (m_state != State::Browse)
        throw Error(std::string("Cannot ") + what + " while a record is being edited: " + m_path);
}

const std::vector<FieldInfo> &Table::fields() const
{
    return m_fields;
}

int Table::fieldIndex(std::string_view name) const
{
    return m_snapshot ? m_snapshot->fieldIndex(name) : -1;
}

int Table::requireField(std::string_view name) const
{
    requireOpen();
    int i = m_snapshot->fieldIndex(name);
    if (i < 0)
        throw Error("Invalid field name: " + std::string(name) + " (table " + m_path + ")");
    return i;
}

Value Table::rowValue(size_t row, int field) const
{
    return m_snapshot->at(row, field);
}

void Table::applyFilter(std::optional<uint32_t> stayOn)
{
    // Any filter text set before rebuilding must already be valid; setFilter checks it first.
    m_visible.clear();
    const TableSnapshot &s = *m_snapshot;
    if (m_filterText.empty()) {
        m_visible.resize(s.rowCount());
        for (size_t r = 0; r < s.rowCount(); ++r)
            m_visible[r] = r;
    } else {
        // The filter is parsed once, then evaluated on each snapshot row in file order, so
        // m_visible stays ascending.
        RecordFilter filter(m_filterText, [&s](std::string_view n) { return s.fieldIndex(n); });
        for (size_t r = 0; r < s.rowCount(); ++r)
            if (filter.matches([&s, r](int f) { return s.at(r, f); }))
                m_visible.push_back(r);
    }
    m_pos = 0;
    if (stayOn) {
        // The cursor goes to the first visible row whose record number is at least stayOn. With
        // visible records 3, 7 and 9, stayOn 8 lands on 9, and stayOn 10 finds nothing and falls
        // back to 9, the last.
        auto it = std::find_if(m_visible.begin(), m_visible.end(),
                               [&](size_t r) { return s.recordNumber(r) >= *stayOn; });
        if (it == m_visible.end() && !m_visible.empty())
            m_pos = m_visible.size() - 1;
        else if (it != m_visible.end())
            m_pos = static_cast<size_t>(it - m_visible.begin());
    }
    // On an empty result m_pos stays 0 and both eof and bof are true.
    m_eof = m_bof = m_visible.empty();
}

void Table::reload(std::optional<uint32_t> stayOn)
{
    try {
        // A failed read leaves no usable snapshot, so the table closes rather than keep a stale
        // one.
        m_snapshot = TableStore::instance().read(m_path);
    } catch (...) {
        close(); // the table is gone or damaged: nothing left to browse
        throw;
    }
    // A changed identity means record numbers can no longer be trusted, so the table must be
    // opened again.
    if (m_snapshot->fileIdentity() != m_fileIdentity) {
        close();
        throw Error("Table was packed or restructured since it was opened: " + m_path);
    }
    m_fields = m_snapshot->fields();
    applyFilter(stayOn);
}

void Table::first()
{
    requireBrowse("move");
    m_pos = 0;
    m_eof = m_bof = m_visible.empty();
}

void Table::next()
{
    requireBrowse("move");
    m_bof = false;
    // At the last visible row the cursor stays put and only eof is set.
    if (m_pos + 1 < m_visible.size())
        ++m_pos;
    else
        m_eof = true;
}

void Table::prior()
{
    requireBrowse("move");
    m_eof = false;
    // At the first row, or with no rows, the cursor stays put and only bof is set.
    if (m_pos > 0 && !m_visible.empty())
        --m_pos;
    else
        m_bof = true;
}

void Table::last()
{
    requireBrowse("move");
    m_pos = m_visible.empty() ? 0 : m_visible.size() - 1;
    m_eof = true;
    m_bof = m_visible.empty();
}

Bookmark Table::bookmark() const
{
    // With no visible rows the bookmark is default-constructed.
    if (m_visible.empty())
        return {};
    return Bookmark{m_snapshot->recordNumber(m_visible[m_pos])};
}

void Table::gotoBookmark(Bookmark bookmark)
{
    requireBrowse("move");
    if (bookmark.isValid()) {
        // The visible rows are in file order, so their record numbers ascend: a binary
        // search finds the record (a grid reads every cell it shows this way).
        const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), bookmark.row,
                                         [&](size_t row, uint32_t record) { return m_snapshot->recordNumber(row) < record; });
        // lower_bound yields the first record at or above the bookmark, so equality is checked
        // too. A record that is filtered out or gone throws instead of moving nearby.
        if (it != m_visible.end() && m_snapshot->recordNumber(*it) == bookmark.row) {
            m_pos = static_cast<size_t>(it - m_visible.begin());
            m_eof = m_bof = false;
            return;
        }
    }
    throw Error("Record not found: the bookmark's record is not in " + m_path);
}

Value Table::value(std::string_view name) const
{
    int f = requireField(name);
    // While editing or appending, reads come from the buffer, so values set but not yet posted are
    // seen.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer[static_cast<size_t>(f)];
    if (m_visible.empty())
        return {};
    return rowValue(m_visible[m_pos], f);
}

std::string Table::text(std::string_view name) const
{
    std::string t = value(name).asText();
    // Only trailing spaces are trimmed, since stored text fields are padded with spaces to their
    // length.
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

double Table::number(std::string_view name) const
{
    return value(name).asNumber();
}

base::Decimal Table::money(std::string_view name) const
{
    Value v = value(name);
    // Null becomes a default Decimal; other values pass through double.
    return v.isNull() ? base::Decimal() : base::Decimal::fromDouble(v.asNumber());
}

std::optional<base::Date> Table::date(std::string_view name) const
{
    Value v = value(name);
    if (v.isDate())
        return v.asDate();
    return std::nullopt;
}

bool Table::isNull(std::string_view name) const
{
    return value(name).isNull();
}

bool Table::locate(std::string_view fields, const std::vector<Value> &values, LocateOptions options)
{
    requireBrowse("locate");
    const TableSnapshot &s = *m_snapshot;
    LocateKey key(fields, values, options, [&s](std::string_view n) { return s.fieldIndex(n); });
    // Visible rows are scanned in order; the first match wins, and with none the cursor is left
    // where it was.
    for (size_t i = 0; i < m_visible.size(); ++i) {
        size_t r = m_visible[i];
        if (key.matches([&s, r](int f) { return s.at(r, f); })) {
            m_pos = i;
            m_eof = m_bof = false;
            return true;
        }
    }
    return false;
}

void Table::setFilter(std::string_view filter)
{
    requireBrowse("filter");
    const TableSnapshot &s = *m_snapshot;
    // Building the filter validates it against the field names before the old text is replaced, so
    // a bad filter throws and the old filter stays in force.
    RecordFilter check(filter, [&s](std::string_view n) { return s.fieldIndex(n); }); // Error first
    m_filterText = std::string(filter);
    applyFilter(std::nullopt);
}

void Table::clearFilter()
{
    requireBrowse("filter");
    m_filterText.clear();
    applyFilter(std::nullopt);
}

void Table::append()
{
    requireBrowse("append");
    // The new record starts with every field null and unmarked; m_editRecord is not used when
    // inserting.
    m_buffer.assign(m_fields.size(), Value());
    m_changed.assign(m_fields.size(), false);
    m_state = State::Insert;
}

void Table::edit()
{
    requireBrowse("edit");
    if (m_visible.empty())
        throw Error("Cannot edit: no current record in " + m_path);
    size_t row = m_visible[m_pos];
    m_buffer.clear();
    for (size_t f = 0; f < m_fields.size(); ++f)
        m_buffer.push_back(m_snapshot->at(row, static_cast<int>(f)));
    m_changed.assign(m_fields.size(), false);
    m_editRecord = m_snapshot->recordNumber(row);
    m_state = State::Edit;
}

void Table::setValue(std::string_view name, const Value &value)
{
    int f = requireField(name);
    if (m_state != State::Edit && m_state != State::Insert)
        throw Error("Table is not in edit or insert mode: " + m_path);
    const FieldInfo &field = m_fields[static_cast<size_t>(f)];
    // Encode now so that a value that does not fit is reported at its field, then keep
    // the value as it will read back from the file.
    std::string bytes(static_cast<size_t>(field.length), ' ');
    // Encoding into a space-filled buffer of the field's length throws before the buffer is
    // touched when the value does not fit.
    dbf::encodeField(value, field, reinterpret_cast<unsigned char *>(bytes.data()), m_path);
    Value stored;
    // Decoding by field type stores the value as it will read back after post. Types other than C,
    // D and L decode as numbers.
    switch (field.type) {
    case 'C':
        stored = Value::text(dbf::decodeTextUtf8(bytes));
        break;
    case 'D':
        stored = dbf::decodeDate(bytes);
        break;
    case 'L':
        stored = dbf::decodeLogical(bytes);
        break;
    default:
        stored = dbf::decodeNumber(bytes);
    }
    m_buffer[static_cast<size_t>(f)] = std::move(stored);
    m_changed[static_cast<size_t>(f)] = true;
}

void Table::post()
{
    requireOpen();
    if (m_state == State::Browse)
        return;
    // Copies are taken because the write callback uses them after the members may change, and the
    // catch path needs the edit state intact.
    std::vector<Value> buffer = m_buffer;
    std::vector<bool> changed = m_changed;
    bool inserting = m_state == State::Insert;
    uint32_t record = m_editRecord;
    uint32_t appendedAt = 0;
    m_snapshot.reset(); // let the store change its cached contents in place
    try {
        TableStore::instance().write(m_path, [&](TableWriter &w) {
            const TableSnapshot &now = w.current();
            // The identity is checked again against the file as the writer sees it now, not the
            // snapshot read earlier.
            if (now.fileIdentity() != m_fileIdentity)
                throw Error("Table was packed or restructured since it was opened: " + m_path);
            if (inserting) {
                // The record count before appending is kept so the cursor can be placed on the new
                // record afterwards.
                appendedAt = now.recordsInFile();
                w.append(buffer);
                return;
            }
            // Rows are in record order: binary search for the record being edited.
            size_t lo = 0, hi = now.rowCount();
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                if (now.recordNumber(mid) < record)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // row is -1 when the binary search ends on a different record or past the end.
            long row = lo < now.rowCount() && now.recordNumber(lo) == record ? static_cast<long>(lo) : -1;
            if (row < 0)
                throw Error("Record was deleted by another user: " + m_path);
            std::vector<Value> merged;
            for (size_t f = 0; f < buffer.size(); ++f)
                merged.push_back(changed[f] ? buffer[f] : now.at(static_cast<size_t>(row), static_cast<int>(f)));
            w.update(record, std::move(merged));
        });
    } catch (...) {
        // The snapshot was reset, so reload restores one while the state stays Edit or Insert and
        // the buffer survives for another post. A reload error is swallowed so the write's own
        // error propagates.
        try {
            reload(inserting ? std::nullopt : std::optional<uint32_t>(record));
        } catch (...) {
        }
        throw;
    }
    // The edit state is cleared only after the write succeeded.
    m_state = State::Browse;
    m_buffer.clear();
    m_changed.clear();
    // The cursor stays on the posted record (or, when the filter hides it, the next one).
    reload(inserting ? std::optional<uint32_t>(appendedAt) : std::optional<uint32_t>(record));
}

void Table::cancel()
{
    requireOpen();
    // No Browse check is made, so cancelling while browsing does nothing harmful.
    m_state = State::Browse;
    m_buffer.clear();
    m_changed.clear();
}

void Table::remove()
{
    requireBrowse("delete");
    if (m_visible.empty())
        throw Error("Cannot delete: no current record in " + m_path);
    // The record number is taken before the snapshot is dropped for the write.
    uint32_t record = m_snapshot->recordNumber(m_visible[m_pos]);
    m_snapshot.reset();
    try {
        TableStore::instance().write(m_path, [&](TableWriter &w) {
            if (w.current().fileIdentity() != m_fileIdentity)
                throw Error("Table was packed or restructured since it was opened: " + m_path);
            w.remove(record);
        });
    } catch (...) {
        try {
            reload(record);
        } catch (...) {
        }
        throw;
    }
    // stayOn record + 1 puts the cursor on the first visible record after the removed one, or on
    // the last visible row if none follows.
    reload(record + 1);
}

void Table::refresh()
{
    requireBrowse("refresh");
    std::optional<uint32_t> at;
    // With no visible rows stayOn is empty and the cursor returns to the first row.
    if (!m_visible.empty())
        at = m_snapshot->recordNumber(m_visible[m_pos]);
    reload(at);
}

} // namespace kadrela::engine
