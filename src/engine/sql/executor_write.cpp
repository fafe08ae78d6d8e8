// INSERT, UPDATE and DELETE: the rows a statement writes are decided on the contents read
// under the table's write lock and handed to the table store's writer.

#include "engine/sql/executor_parts.h"

#include "engine/error.h"
#include "engine/sql/expression.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::engine::sql {

namespace {

std::filesystem::path resolved(const std::string &path)
{
    return TableStore::instance().resolve(path).lexically_normal();
}

// A provider that shows the writer's contents for the table being written.
TableProvider providerFor(const std::string &targetPath, const TableSnapshot &current)
{
    // The target is resolved only when another spelling of a path is met: most statements
    // name no table but their target, by the same text.
    return [targetPath, target = std::optional<std::filesystem::path>(), &current](const std::string &path,
                                                                                    size_t position) mutable {
        if (path == targetPath || (target ? *target : *(target = resolved(targetPath))) == resolved(path)) {
            OpenTable t;
            t.table = &current;
            return t;
        }
        return openFromStore(path, position);
    };
}

std::unique_ptr<SelectStmt> scopeOf(const TableRef &table, ExprPtr where)
{
    auto s = std::make_unique<SelectStmt>();
    TableRef ref;
    ref.path = table.path;
    ref.alias = table.alias;
    ref.position = table.position;
    s->from.push_back(std::move(ref));
    s->where = std::move(where);
    return s;
}

// Whether a SELECT, or any sub-select in it, reads the table at target.
bool reads(const SelectStmt &s, const std::filesystem::path &target)
{
    for (const auto &t : s.from)
        if (resolved(t.path) == target)
            return true;
    auto visit = [&](const Expr *e, auto &self) -> bool {
        if (!e)
            return false;
        if (e->subquery && reads(*e->subquery, target))
            return true;
        for (const auto &a : e->args)
            if (self(a.get(), self))
                return true;
        return false;
    };
    bool found = false;
    for (const auto &i : s.items)
        found = found || visit(i.expr.get(), visit);
    for (const auto &t : s.from)
        found = found || visit(t.on.get(), visit);
    found = found || visit(s.where.get(), visit) || visit(s.having.get(), visit);
    for (const auto &g : s.groupBy)
        found = found || visit(g.get(), visit);
    for (const auto &o : s.orderBy)
        found = found || visit(o.expr.get(), visit);
    return found;
}

// A value convertForField gives back as it is: NULL, or already of the field's type.
bool keepsItsType(const Value &v, char fieldType)
{
    switch (fieldType) {
    case 'C': return v.isNull() || v.isText();
    case 'N':
    case 'F': return v.isNull() || v.isNumber();
    case 'D': return v.isNull() || v.isDate();
    case 'L': return v.isNull() || v.isBoolean();
    default: return true;
    }
}

} // namespace

int64_t runInsert(InsertStmt &st, const std::vector<std::vector<Value>> *batch)
{
    requireTable(st.path, st.position);
    // A SELECT that does not read the target runs before the target is locked, so the lock
    // is held only while writing and never while waiting for another table.
    std::optional<Produced> selected;
    if (st.select && !reads(*st.select, resolved(st.path))) {
        const auto bound = bindSelect(*st.select, nullptr, openFromStore);
        selected = selectRows(*bound);
    }
    int64_t count = 0;
    TableStore::instance().write(st.path, [&](TableWriter &writer) {
        const TableSnapshot &current = writer.currentForLookups();
        const auto &fields = current.fields();
        std::vector<int> targets;
        if (st.columns.empty()) {
            for (size_t i = 0; i < fields.size(); ++i)
                targets.push_back(static_cast<int>(i));
        } else {
            for (const auto &name : st.columns) {
                const int f = current.fieldIndex(name);
                if (f < 0)
                    throw Error("Invalid field name: " + name);
                if (std::find(targets.begin(), targets.end(), f) != targets.end())
                    throw Error("Field named twice: " + name);
                targets.push_back(f);
            }
        }
        auto requireWidth = [&](size_t given) {
            if (given != targets.size())
                throw Error("INSERT names " + std::to_string(targets.size()) + " fields but gives " +
                            std::to_string(given) + " values");
        };
        // One row of places for every row, each the value its field takes where it lies
        // (the given value, or its conversion to the field's type when it has another):
        // the writer encodes them into the record, no row of copies made. A field the
        // INSERT does not name stays NULL.
        const Value null;
        std::vector<const Value *> record(fields.size(), &null);
        std::vector<Value> converted(targets.size());
        auto append = [&](auto &&valueOf) {
            for (size_t i = 0; i < targets.size(); ++i) {
                const FieldInfo &f = fields[static_cast<size_t>(targets[i])];
                const Value &given = valueOf(i);
                const Value *cell = &given;
                if (!keepsItsType(given, f.type)) {
                    converted[i] = convertForField(given, f.type, f.name);
                    cell = &converted[i];
                }
                record[static_cast<size_t>(targets[i])] = cell;
            }
            writer.append(record);
            ++count;
        };
        const TableProvider provider = providerFor(st.path, current);
        if (st.select) {
            if (!selected) {
                const auto bound = bindSelect(*st.select, nullptr, provider);
                selected = selectRows(*bound);
            }
            const Produced &rows = *selected;
            if (rows.width != targets.size())
                throw Error("INSERT names " + std::to_string(targets.size()) + " fields but the SELECT gives " +
                            std::to_string(rows.width) + " columns");
            for (size_t r = 0; r < rows.count; ++r) {
                const Value *row = rows.row(r);
                append([&](size_t i) -> const Value & { return row[i]; });
            }
        } else if (batch) {
            const std::vector<LiteralValue> &pattern = st.values.at(0);
            requireWidth(pattern.size());
            std::vector<Value> stored(pattern.size()); // given texts whose stored form differs
            writer.reserveAppends(batch->size());
            for (const std::vector<Value> &given : *batch)
                append([&](size_t i) -> const Value & {
                    const LiteralValue &v = pattern[i];
                    if (v.parameter < 0)
                        return v.value;
                    const Value &value = given[static_cast<size_t>(v.parameter)];
                    // Most values are stored as given: no copy of them (each copy of a text
                    // counts its shared characters up and down).
                    if (storedAsGiven(value))
                        return value;
                    stored[i] = storedValue(value);
                    return stored[i];
                });
        } else if (!st.values.empty()) {
            for (const auto &row : st.values)
                requireWidth(row.size());
            for (const auto &row : st.values)
                append([&](size_t i) -> const Value & { return row[i].value; });
        } else {
            SelectStmt empty;
            BoundSelect scope;
            scope.stmt = &empty;
            std::vector<std::vector<Value>> values;
            for (auto &row : st.rows) {
                requireWidth(row.size());
                std::vector<Value> v;
                for (auto &e : row) {
                    bindRowExpression(*e, scope, provider);
                    v.push_back(evaluateWithoutRows(*e, scope));
                }
                values.push_back(std::move(v));
            }
            for (const auto &v : values)
                append([&](size_t i) -> const Value & { return v[i]; });
        }
    });
    return count;
}

int64_t runUpdate(UpdateStmt &st)
{
    requireTable(st.table.path, st.table.position);
    int64_t count = 0;
    TableStore::instance().write(st.table.path, [&](TableWriter &writer) {
        const TableSnapshot &current = writer.currentForLookups();
        const TableProvider provider = providerFor(st.table.path, current);
        auto scopeStmt = scopeOf(st.table, std::move(st.where));
        const auto scope = bindSelect(*scopeStmt, nullptr, provider);
        std::vector<int> targets;
        for (auto &a : st.assignments) {
            const int f = current.fieldIndex(a.field);
            if (f < 0)
                throw Error("Invalid field name: " + a.field + " (position " + std::to_string(a.position) + ")");
            if (std::find(targets.begin(), targets.end(), f) != targets.end())
                throw Error("Field set twice: " + a.field + " (position " + std::to_string(a.position) + ")");
            targets.push_back(f);
            bindRowExpression(*a.value, *scope, provider);
        }
        const auto &fields = current.fields();
        std::vector<std::pair<size_t, std::vector<Value>>> changes;
        forEachMatchingRow(*scope, [&](size_t r, const EvalContext &f) {
            std::vector<Value> record;
            record.reserve(fields.size());
            for (size_t i = 0; i < fields.size(); ++i)
                record.push_back(current.at(r, static_cast<int>(i)));
            for (size_t i = 0; i < targets.size(); ++i) {
                const FieldInfo &field = fields[static_cast<size_t>(targets[i])];
                record[static_cast<size_t>(targets[i])] =
                    convertForField(evaluate(*st.assignments[i].value, f), field.type, field.name);
            }
            changes.emplace_back(r, std::move(record));
        });
        // Every matched row counts; a row whose values stay the same is not rewritten.
        for (auto &[row, record] : changes) {
            bool same = true;
            for (size_t i = 0; i < fields.size() && same; ++i)
                same = record[i] == current.at(row, static_cast<int>(i));
            if (!same)
                writer.update(current.recordNumber(row), std::move(record));
        }
        count = static_cast<int64_t>(changes.size());
    });
    return count;
}

int64_t runDelete(DeleteStmt &st)
{
    requireTable(st.table.path, st.table.position);
    int64_t count = 0;
    TableStore::instance().write(st.table.path, [&](TableWriter &writer) {
        const TableSnapshot &current = writer.currentForLookups();
        const TableProvider provider = providerFor(st.table.path, current);
        auto scopeStmt = scopeOf(st.table, std::move(st.where));
        const auto scope = bindSelect(*scopeStmt, nullptr, provider);
        std::vector<uint32_t> doomed;
        forEachMatchingRow(*scope, [&](size_t row, const EvalContext &) { doomed.push_back(current.recordNumber(row)); });
        for (uint32_t r : doomed)
            writer.remove(r);
        count = static_cast<int64_t>(doomed.size());
    });
    return count;
}

} // namespace kadrela::engine::sql
