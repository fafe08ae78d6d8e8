#pragma once
// The records a template is filled from. The lists hand an engine result set over through
// ResultSetRows (result_set_rows.h); tests and scripts can use MemoryRows. Filling reads
// field names, walks the records from the first, and puts the cursor back afterwards.

#include "base/decimal.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kadrela::reports {

// A field's value as a spreadsheet cell takes it: nothing, a text, a number (dates arrive as
// day numbers), or an amount of money, exact until the cell is written.
using FieldValue = std::variant<std::monostate, std::string, double, base::Decimal>;

// An amount of whole lei as a field's value.
inline FieldValue lei(int64_t amount) { return base::Decimal::fromInt(amount); }

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool isOpen() const = 0;
    virtual int fieldCount() const = 0;
    virtual std::string fieldName(int field) const = 0;
    // The cursor's place, to be given back to restore().
    virtual int position() const = 0;
    virtual void restore(int position) = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual FieldValue value(int field) const = 0;
};

class MemoryRows : public RowSource {
public:
    MemoryRows(std::vector<std::string> names, std::vector<std::vector<FieldValue>> rows)
        : m_names(std::move(names)), m_rows(std::move(rows))
    {
    }
    bool isOpen() const override { return true; }
    int fieldCount() const override { return static_cast<int>(m_names.size()); }
    std::string fieldName(int field) const override { return m_names.at(static_cast<size_t>(field)); }
    int position() const override { return static_cast<int>(m_pos); }
    void restore(int position) override { m_pos = static_cast<size_t>(position); }
    void first() override { m_pos = 0; }
    void next() override
    {
        if (m_pos < m_rows.size())
            ++m_pos;
    }
    bool eof() const override { return m_pos >= m_rows.size(); }
    FieldValue value(int field) const override { return m_rows.at(m_pos).at(static_cast<size_t>(field)); }

private:
    std::vector<std::string> m_names;
    std::vector<std::vector<FieldValue>> m_rows;
    size_t m_pos = 0;
};

} // namespace kadrela::reports
