#pragma once
// The syntax tree of one statement, as the parser builds it. The binder fills the
// resolution fields (marked "bound") of a private copy before a statement runs, so a
// parsed statement can be cached and reused.

#include "engine/value.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kadrela::engine::sql {

struct SelectStmt;

enum class ExprKind {
    Literal,     // value
    Column,      // qualifier.name or name
    Unary,       // op: "-", "+", "NOT"; args[0]
    Binary,      // op: + - * / = <> < <= > >=: args[0], args[1]; AND, OR: two or more args
    IsNull,      // args[0]; negated for IS NOT NULL
    InList,      // args[0] IN (args[1..]); negated for NOT IN
    InSelect,    // args[0] IN (subquery)
    Like,        // args[0] LIKE args[1]; negated for NOT LIKE
    Between,     // args[0] BETWEEN args[1] AND args[2]
    Function,    // name(args): UPPER, LOWER, TRIM
    Cast,        // CAST(args[0] AS castType)
    Aggregate,   // name: SUM, MAX, MIN, COUNT, AVG; star for Count(*); distinct
    Subquery,    // (SELECT ...) giving one value
    Prefix,      // record filters: args[0] begins with the text of args[1] (FIELD='ION*')
};

enum class CastType { Float, Integer, Char, Date };

struct Expr {
    ExprKind kind = ExprKind::Literal;
    size_t position = 0;          // where the expression starts, for messages
    Value value;                  // Literal
    std::string qualifier;        // Column: alias before the dot, or empty
    std::string name;             // Column: field; Function/Aggregate: upper-case name; Unary/Binary: operator
    std::vector<std::unique_ptr<Expr>> args;
    bool negated = false;
    bool star = false;            // Count(*)
    bool distinct = false;        // COUNT(DISTINCT x)
    CastType castType = CastType::Float;
    int castLength = 0;
    std::unique_ptr<SelectStmt> subquery;
    int height = 1;               // levels of the tree below and including this node
    int literalToken = -1;        // Literal read from a number or text token: that token's index
    bool literalNegated = false;  // ... with a sign folded into the value
    int parameter = -1;           // Literal written as "?": the index of its value among the statement's

    // bound
    int depth = 0;                // Column: 0 = this query's sources, 1 = the enclosing query's, ...
    int source = -1;              // Column: index of the source table
    int field = -1;               // Column: index of the field in that source
    int slot = -1;                // Aggregate: index of its accumulator
    bool correlated = false;      // InSelect/Subquery: refers to an enclosing query's row
};
using ExprPtr = std::unique_ptr<Expr>;

enum class JoinKind { From, Inner, Left };

struct TableRef {
    std::string path;
    std::string alias;
    JoinKind join = JoinKind::From;
    ExprPtr on;
    size_t position = 0;
};

struct SelectItem {
    ExprPtr expr;                 // null for * and alias.*
    std::string alias;
    std::string starQualifier;    // alias.* ; empty with expr null means *
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct SelectStmt {
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    std::vector<OrderItem> orderBy;
};

// A value written as a literal, and the token it came from (see Expr::literalToken).
struct LiteralValue {
    Value value;
    int token = -1;
    bool negated = false;
    int parameter = -1; // "?": the index of its value
};

struct InsertStmt {
    std::string path;
    size_t position = 0;
    std::vector<std::string> columns;
    std::vector<std::vector<ExprPtr>> rows;      // VALUES (...), (...)
    // or, when every value of every row is a literal, the values themselves: nothing to
    // bind or evaluate per row
    std::vector<std::vector<LiteralValue>> values;
    std::unique_ptr<SelectStmt> select;          // or INSERT ... SELECT
};

struct Assignment {
    std::string field;
    size_t position = 0;
    ExprPtr value;
};

struct UpdateStmt {
    TableRef table;
    std::vector<Assignment> assignments;
    ExprPtr where;
};

struct DeleteStmt {
    TableRef table;
    ExprPtr where;
};

struct ColumnDef {
    std::string name;
    char type = 'C';              // 'C', 'N', 'D', 'L'
    int length = 0;
    int decimals = 0;
    size_t position = 0;
};

struct CreateStmt {
    std::string path;
    std::vector<ColumnDef> columns;
};

struct AlterStmt {
    std::string path;
    std::vector<ColumnDef> add;
    std::vector<std::string> drop;
};

struct DropStmt {
    std::string path;
};

// BEGIN TRANSACTION, COMMIT, ROLLBACK.
struct TransactionStmt {
    enum class Kind { Begin, Commit, Rollback };
    Kind kind = Kind::Begin;
};

using Statement =
    std::variant<SelectStmt, InsertStmt, UpdateStmt, DeleteStmt, CreateStmt, AlterStmt, DropStmt, TransactionStmt>;

// Deep copies, so that binding a cached statement never touches the cached tree.
ExprPtr clone(const Expr &e);
std::unique_ptr<SelectStmt> clone(const SelectStmt &s);
Statement clone(const Statement &s);

} // namespace kadrela::engine::sql
