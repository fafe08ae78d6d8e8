/*
 * Matches records against a list of fields and the values they must hold. splitFieldList turns
 * "A;B" into field names. The LocateKey constructor resolves those names to field indices once and
 * checks that there is one value per field. matches then reads each field through the caller's
 * reader and compares it with locateMatches, which handles blanks, case, leading-part matches and
 * values that are not text.
 */
#include "engine/cursor/locate.h"

#include "base/text.h"
#include "engine/error.h"
#include "engine/sql/expression.h"

namespace kadrela::engine {

std::vector<std::string> splitFieldList(std::string_view fields)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t end = fields.find(';', start);
        // Each piece is trimmed; with no ';' left, the piece runs to the end of the string.
        const std::string name = base::trim(fields.substr(start, end == std::string_view::npos ? fields.npos : end - start));
        // Empty pieces are dropped, so " IDGOS ; ;GRUPA" gives {"IDGOS", "GRUPA"} and an empty
        // string gives no names.
        if (!name.empty())
            names.push_back(name);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return names;
}

bool locateMatches(const Value &field, const Value &key, LocateOptions options)
{
    // A blank key, whether NULL or a text that trims to nothing, matches only a field that is NULL
    // or blank in the same way.
    if (key.isNull() || (key.isText() && sql::trimmedText(key.textView()).empty()))
        return field.isNull() || (field.isText() && sql::trimmedText(field.textView()).empty());
    if (field.isNull())
        return false;
    if (field.isText()) {
        std::string f(sql::trimmedText(field.textView()));
        // A text key is trimmed and put in stored form; a key that is not text is turned into its
        // display text, so a number can be looked for in a text field.
        std::string k = key.isText() ? sql::storedForm(std::string(sql::trimmedText(key.textView()))) : sql::displayText(key);
        if (options.caseInsensitive) {
            f = base::upperRomanian(f);
            k = base::upperRomanian(k);
        }
        // When the key is a leading part, field "IONESCU" matches key "ION"; otherwise the trimmed
        // texts must be equal.
        if (options.partialKey)
            return f.starts_with(k);
        return f == k;
    }
    try {
        const auto c = sql::compareValues(field, key);
        // Values that cannot be compared give an empty result, which counts as no match.
        return c && *c == 0;
    } catch (const Error &) {
        return false; // a key that is not a date never equals a date
    }
}

LocateKey::LocateKey(std::string_view fields, const std::vector<Value> &values, LocateOptions options,
                     const FieldLookup &fieldIndex)
    : m_values(values), m_options(options)
{
    const auto names = splitFieldList(fields);
    // The fields must resolve before their number is checked against the values, so an unknown
    // name is reported before a wrong count.
    if (names.empty())
        throw Error("Locate needs at least one field");
    for (const auto &name : names) {
        const int index = fieldIndex(name);
        if (index < 0)
            throw Error("Invalid field name: " + name);
        m_fields.push_back(index);
    }
    if (m_fields.size() != m_values.size())
        throw Error("Locate on " + std::string(fields) + " needs " + std::to_string(m_fields.size()) + " values, got " +
                    std::to_string(m_values.size()));
}

bool LocateKey::matches(const FieldReader &read) const
{
    // Every field must match; the loop stops at the first field that does not.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!locateMatches(read(m_fields[i]), m_values[i], m_options))
            return false;
    return true;
}

} // namespace kadrela::engine
