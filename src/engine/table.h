#pragma once
// Table mode: one dBase file opened by name, browsed with a cursor, filtered and located
// like a result set, and changed record by record (append or edit, set values, post or
// cancel; remove). Every post writes that one record at once; the table is then read
// again, so changes of other workstations show up.
//
// Cursor rules are those of ResultSet: first() stands on the first visible record, next()
// past the last leaves eof() true on the last, prior() before the first leaves bof() true.

#include "base/date.h"
#include "base/decimal.h"
#include "engine/cursor/locate.h"
#include "engine/field_info.h"
#include "engine/result_set.h"
#include "engine/value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::engine {

class TableSnapshot;

class Table {
public:
    enum class State { Closed, Browse, Edit, Insert };

    Table();
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // Error for a missing or damaged table, or (exclusive) one another program uses.
    // While the table is open no other program can pack or alter it.
    void open(std::string_view path, bool exclusive = false);
    // Drops an unposted edit.
    void close();
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }

    const std::vector<FieldInfo> &fields() const;
    int fieldIndex(std::string_view name) const;

    int recordCount() const { return static_cast<int>(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    Bookmark bookmark() const;
    void gotoBookmark(Bookmark bookmark);

    // The current record, or the edit buffer while editing or appending.
    Value value(std::string_view name) const;
    std::string text(std::string_view name) const;
    double number(std::string_view name) const;
    base::Decimal money(std::string_view name) const;
    std::optional<base::Date> date(std::string_view name) const;
    bool isNull(std::string_view name) const;

    bool locate(std::string_view fields, const std::vector<Value> &values, LocateOptions options = {});
    void setFilter(std::string_view filter);
    void clearFilter();
    const std::string &filter() const { return m_filterText; }

    // Starts a new record with every field blank.
    void append();
    // Starts editing the current record. Error on an empty table.
    void edit();
    // Error, naming the field, when the value does not fit it; the buffer is then unchanged.
    void setValue(std::string_view name, const Value &value);
    // Writes the record. An edit writes the fields that were set over the record as it is
    // on disk now, so another workstation's change of other fields is kept; Error when
    // the record was deleted meanwhile.
    void post();
    void cancel();
    // Sets the deletion mark of the current record.
    void remove();
    // Reads the table again, keeping the cursor on the same record when it still exists.
    // Error when this program packed or altered the table meanwhile (record numbers
    // changed): the table has to be opened again.
    void refresh();

private:
    void requireOpen() const;
    void requireBrowse(const char *what) const;
    int requireField(std::string_view name) const;
    void reload(std::optional<uint32_t> stayOn);
    void applyFilter(std::optional<uint32_t> stayOn);
    Value rowValue(size_t row, int field) const;

    std::string m_path;
    std::shared_ptr<void> m_hold; // the table store's hold on the table while it is open
    std::pair<uint64_t, uint64_t> m_fileIdentity;
    std::shared_ptr<const TableSnapshot> m_snapshot;
    std::vector<FieldInfo> m_fields;
    std::string m_filterText;
    std::vector<size_t> m_visible; // snapshot rows that pass the filter
    size_t m_pos = 0;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Closed;
    std::vector<Value> m_buffer;
    std::vector<bool> m_changed;
    uint32_t m_editRecord = 0;
};

} // namespace kadrela::engine
