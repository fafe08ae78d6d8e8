// The statements that change tables as files or the thread's transaction: CREATE, ALTER
// and DROP TABLE through the table store, and BEGIN TRANSACTION, COMMIT and ROLLBACK.

#include "engine/sql/executor_parts.h"

#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/storage/table_store.h"
#include "engine/transaction.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace kadrela::engine::sql {

namespace {

// Turns one column definition into a dBase field. The name must be at most 10 letters, digits or
// underscores and is stored upper-cased. For DECIMAL the stored width comes from decimalFieldWidth
// of precision and scale, and the limit of 20 applies to that width, not to the precision.
FieldInfo fieldOf(const ColumnDef &c)
{
    if (c.name.size() > 10)
        throw Error("Field name longer than 10 characters: " + c.name);
    for (char ch : c.name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'))
            throw Error("Invalid field name: " + c.name);
    FieldInfo f;
    f.name = c.name;
    for (char &ch : f.name)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    f.type = c.type;
    f.length = c.type == 'N' ? decimalFieldWidth(c.length, c.decimals) : c.length;
    f.decimals = c.decimals;
    if (c.type == 'C' && (c.length < 1 || c.length > 254))
        throw Error("Invalid length for field " + c.name + ": CHAR(" + std::to_string(c.length) + ")");
    // DECIMAL(p,s) keeps a whole digit: s < p, and the dBase width stays at most 20.
    if (c.type == 'N' && (c.length < 1 || f.length > 20 || c.decimals < 0 || (c.decimals > 0 && c.decimals >= c.length)))
        throw Error("Invalid size for field " + c.name + ": DECIMAL(" + std::to_string(c.length) + "," +
                    std::to_string(c.decimals) + ")");
    return f;
}

} // namespace

// Builds the fields in column order. Duplicates are compared after upper-casing, so columns "a"
// and "A" in one statement are refused as a field named twice.
std::vector<FieldInfo> fieldsOf(const std::vector<ColumnDef> &columns)
{
    std::vector<FieldInfo> fields;
    for (const auto &c : columns) {
        FieldInfo f = fieldOf(c);
        for (const auto &other : fields)
            if (other.name == f.name)
                throw Error("Field named twice: " + c.name);
        fields.push_back(std::move(f));
    }
    return fields;
}

namespace {

// The transaction that BEGIN TRANSACTION opens for the thread's later statements.
thread_local std::unique_ptr<Transaction> tScriptTransaction;

} // namespace

// BEGIN checks Transaction::inProgress rather than tScriptTransaction. COMMIT and ROLLBACK move
// the transaction out of tScriptTransaction before acting, so the thread holds none afterwards
// even when commit or rollback throws.
int64_t runTransactionStatement(const TransactionStmt &s)
{
    switch (s.kind) {
    case TransactionStmt::Kind::Begin:
        if (Transaction::inProgress())
            throw Error("A transaction is already in progress");
        tScriptTransaction = std::make_unique<Transaction>();
        return 0;
    case TransactionStmt::Kind::Commit: {
        if (!tScriptTransaction)
            throw Error("COMMIT without BEGIN TRANSACTION");
        std::unique_ptr<Transaction> tx = std::move(tScriptTransaction);
        tx->commit();
        return 0;
    }
    case TransactionStmt::Kind::Rollback: {
        if (!tScriptTransaction)
            throw Error("ROLLBACK without BEGIN TRANSACTION");
        std::unique_ptr<Transaction> tx = std::move(tScriptTransaction);
        tx->rollback();
        return 0;
    }
    }
    return 0;
}

namespace {

// Used by CREATE, ALTER and DROP TABLE, which change table files outside any transaction; `what`
// only names the statement in the message.
void refuseInTransaction(const char *what, const std::string &path)
{
    if (Transaction::inProgress())
        throw Error(std::string(what) + " cannot run inside a transaction: " + path);
}

} // namespace

// A position of 0 leaves it out of the message; position 17 appends " (position 17)".
void requireTable(const std::string &path, size_t position)
{
    if (!TableStore::instance().exists(path))
        throw Error("Table does not exist: " + path + (position ? " (position " + std::to_string(position) + ")" : ""));
}

int64_t runCreate(const CreateStmt &s)
{
    auto &store = TableStore::instance();
    // The transaction check comes first and the fields are built before store.create, so a bad
    // column definition raises before any file is made.
    refuseInTransaction("CREATE TABLE", s.path);
    if (store.exists(s.path))
        throw Error("Table already exists: " + s.path);
    store.create(s.path, fieldsOf(s.columns));
    return 0;
}

int64_t runAlter(const AlterStmt &s)
{
    auto &store = TableStore::instance();
    refuseInTransaction("ALTER TABLE", s.path);
    requireTable(s.path, 0);
    // The added fields are checked on their own (names, sizes, repeats) before the table is read.
    // Then each added name must be absent and each dropped name present, with a negative
    // fieldIndex meaning absent, so store.alter is called only when every name passes.
    const auto add = fieldsOf(s.add);
    const auto current = store.read(s.path);
    for (const auto &f : add)
        if (current->fieldIndex(f.name) >= 0)
            throw Error("Field already exists: " + f.name);
    for (const auto &d : s.drop)
        if (current->fieldIndex(d) < 0)
            throw Error("Invalid field name: " + d);
    store.alter(s.path, add, s.drop);
    return 0;
}

int64_t runDrop(const DropStmt &s)
{
    auto &store = TableStore::instance();
    refuseInTransaction("DROP TABLE", s.path);
    requireTable(s.path, 0);
    (void)store.read(s.path); // refuses a file that is not a dBase table: never deleted
    store.drop(s.path);
    return 0;
}

} // namespace kadrela::engine::sql
