#pragma once
// Table maintenance: packing, indexes, widening fields, and reading a table's field list
// (the schema upgrade asks which fields a table has).

#include "engine/field_info.h"
#include "engine/value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine {

// Removes the deleted records. The production-index flag (header byte 28) is cleared and
// an .mdx of the table deleted. Error when another program uses the table.
void packTable(std::string_view path);

// Indexes field for equality lookups: in memory beside the cached table contents (built
// now instead of at the first lookup) and, for a number or text field, in a file of our
// own beside the table ("Datorii.IDGOS.kix"), which this program's writers keep true and
// through which a process that has not read the table reads only the records of the
// keys it asks for. An index file that matches the table as it is now is kept as it
// stands, without reading the table (the memory's index is then built at the first
// lookup). The table file itself is not changed. Error for a missing table or an unknown
// field.
void addIndex(std::string_view path, std::string field);

// The distinct texts of a text field as its index file holds them (trailing blanks gone,
// ascending), read without the table: a few bytes a record. nullopt when the field has
// no index file that matches the table now; then the table is to be read. For a table on
// a server, the field's distinct texts as the server finds them (in no set order).
std::optional<std::vector<std::string>> indexedTexts(std::string_view path, std::string_view field);

// Calls fn with the values of fields (in that order) of every live row of the table, in
// file order. Only those fields are decoded and the table is not kept in memory: for a
// pass over a large table that needs a few of its fields (the largest identifier, the
// distinct localities). fn must not write the table. Error for a missing table or an
// unknown field.
void scanFields(std::string_view path, const std::vector<std::string> &fields,
                const std::function<void(const std::vector<Value> &)> &fn);
// While one lives, this thread's statements that reach a table through its index file
// read only the records of the keys they name, however much of the table they read in
// all. Without it a process that has read a quarter of a table so reads the table whole
// and keeps it (which serves one visiting most households); with it a visit of a part of
// the town household by household, however large the part, holds one household's records
// at a time. Contents this process already holds whole are used as they are.
class KeyedReads {
public:
    KeyedReads();
    ~KeyedReads();
    KeyedReads(const KeyedReads &) = delete;
    KeyedReads &operator=(const KeyedReads &) = delete;
};

// Makes a text field wider keeping its data. Error for a narrower width, a field that is
// not text or an unknown field; the table is then unchanged.
void widenCharField(std::string_view path, std::string_view field, int newLength);

// Makes number fields wider keeping their values, all in one rewrite of the table:
// widths holds (field, new width). Error for a narrower width, a field that is not a
// number or an unknown field; the table is then unchanged.
void widenNumberFields(std::string_view path, const std::vector<std::pair<std::string, int>> &widths);

// The width of the dBase N field that holds DECIMAL(precision, scale): precision digits
// and, with decimals, the point. The sign takes the place of a digit, as in dBase.
int decimalFieldWidth(int precision, int scale);

// Whether value can be stored in field as it is (a number within its width after rounding
// to its decimals, a text within its length, a date): true, or false with why set to the
// engine's message. Lets a long run check a value before a statement that would fail.
bool fitsField(const Value &value, const FieldInfo &field, std::string *why = nullptr);

std::vector<FieldInfo> tableFields(std::string_view path);

} // namespace kadrela::engine
