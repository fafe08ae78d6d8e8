/*
 * Adapts an engine ResultSet to RowSource, converting each engine value to a template cell. The
 * ExportXLSModel overload fills a template from a result set by wrapping it this way.
 */
#include "reports/result_set_rows.h"

#include "reports/export_xls_model.h"

namespace kadrela::reports {

void ResultSetRows::restore(int position)
{
    // A negative position leaves the cursor where it is.
    if (position < 0)
        return;
    // Rewinds, then steps forward position times, stopping early at the end, so the cost grows
    // with the position.
    m_result.first();
    for (int i = 0; i < position && !m_result.eof(); ++i)
        m_result.next();
}

FieldValue ResultSetRows::value(int field) const
{
    const engine::Value v = m_result.value(field);
    switch (v.type()) {
    case engine::Value::Type::Null: return std::monostate{};
    case engine::Value::Type::Text: {
        // Character fields come padded with blanks; the cell gets the text without them.
        std::string_view text = v.textView();
        // Only trailing blanks are removed; leading ones stay.
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return std::string(text);
    }
    case engine::Value::Type::Date: return static_cast<double>(v.asDate().dayNumber());
    case engine::Value::Type::Number:
    case engine::Value::Type::Boolean: return v.asNumber();
    }
    // Reached only for a type the switch does not list.
    return std::monostate{};
}

void ExportXLSModel::FillRows(engine::ResultSet &query)
{
    ResultSetRows rows(query);
    FillRows(rows);
}

} // namespace kadrela::reports
