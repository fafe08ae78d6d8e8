#pragma once
// Locate on a result or table: the first record, from the start, whose fields equal the
// given values. Fields are named "IDGOS;GRUPA"; texts may match without regard to case
// or by their leading part.

#include "engine/value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine {

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

class LocateKey {
public:
    using FieldReader = std::function<Value(int index)>;
    using FieldLookup = std::function<int(std::string_view name)>;

    // Throws Error for an unknown field or when the number of values differs from the
    // number of fields.
    LocateKey(std::string_view fields, const std::vector<Value> &values, LocateOptions options,
              const FieldLookup &fieldIndex);

    bool matches(const FieldReader &read) const;

private:
    std::vector<int> m_fields;
    std::vector<Value> m_values;
    LocateOptions m_options;
};

// One field against one key value. A NULL key matches a blank field.
bool locateMatches(const Value &field, const Value &key, LocateOptions options);

// "IDGOS;GRUPA" -> {"IDGOS", "GRUPA"} (blanks around names ignored).
std::vector<std::string> splitFieldList(std::string_view fields);

} // namespace kadrela::engine
