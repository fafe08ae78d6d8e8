#pragma once
// Record filters on an open result or table, in the syntax the program writes them:
// ROL='12', NUMEP='ION*' (a text ending in * matches by its leading part), IDCHIT=-1,
// NR<>1, IDGOS=(5) AND (GRUPA='Iluminat'). Terms compare as in statements (trailing
// blanks ignored, case respected) and join with AND, OR, NOT and parentheses.

#include "engine/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kadrela::engine {

namespace sql {
struct Expr;
}

class RecordFilter {
public:
    // Reads field `index` of the record being tested.
    using FieldReader = std::function<Value(int index)>;
    // Maps a field name (any case) to its index, -1 when there is no such field.
    using FieldLookup = std::function<int(std::string_view name)>;

    RecordFilter(); // lets every record through
    // Throws Error for a syntax error or an unknown field.
    RecordFilter(std::string_view text, const FieldLookup &fieldIndex);
    ~RecordFilter();
    RecordFilter(const RecordFilter &) = delete;
    RecordFilter &operator=(const RecordFilter &) = delete;
    RecordFilter(RecordFilter &&) noexcept;
    RecordFilter &operator=(RecordFilter &&) noexcept;

    bool isEmpty() const { return !m_condition; }
    const std::string &text() const { return m_text; }
    bool matches(const FieldReader &read) const;

private:
    std::string m_text;
    std::unique_ptr<sql::Expr> m_condition;
};

} // namespace kadrela::engine
