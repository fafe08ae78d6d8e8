#pragma once
// An engine result set as the records of a template: texts as texts, numbers as numbers,
// dates as day numbers, logicals as 1 or 0, NULL as an empty cell.

#include "engine/result_set.h"
#include "reports/row_source.h"

namespace kadrela::reports {

class ResultSetRows : public RowSource {
public:
    explicit ResultSetRows(engine::ResultSet &result) : m_result(result) {}
    bool isOpen() const override { return true; }
    int fieldCount() const override { return m_result.columnCount(); }
    std::string fieldName(int field) const override { return m_result.columnName(field); }
    int position() const override { return m_result.position(); }
    void restore(int position) override;
    void first() override { m_result.first(); }
    void next() override { m_result.next(); }
    bool eof() const override { return m_result.eof(); }
    FieldValue value(int field) const override;

private:
    engine::ResultSet &m_result;
};

} // namespace kadrela::reports
