#include "engine/maintenance.h"

#include "engine/error.h"

namespace kadrela::engine {

void packTable(std::string_view path)
{
    TableStore::instance().pack(path);
}

void addIndex(std::string_view path, std::string field)
{
    auto snapshot = TableStore::instance().read(path);
    int index = snapshot->fieldIndex(field);
    if (index < 0)
        throw Error("Invalid field name: " + field + " (table " + std::string(path) + ")");
    snapshot->rowsEqualTo(index, Value::number(0));
    const char type = snapshot->fields()[static_cast<size_t>(index)].type;
    if (type == 'N' || type == 'F')
        TableStore::instance().keepIndexFile(path, field);
}

void widenCharField(std::string_view path, std::string_view field, int newLength)
{
    TableStore::instance().widenCharField(path, field, newLength);
}

std::vector<FieldInfo> tableFields(std::string_view path)
{
    return TableStore::instance().fields(path);
}

} // namespace kadrela::engine
