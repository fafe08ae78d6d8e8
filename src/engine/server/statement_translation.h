#pragma once
// The translator (select_translation.h) for a statement already parsed into our syntax
// tree: the server backend parses each statement once and translates the tree. The
// engine's own, as the tree is: other layers hand the translator a statement's text.

#include "engine/server/select_translation.h"
#include "engine/sql/ast.h"

namespace kadrela::engine::server {

// SELECT, INSERT, UPDATE or DELETE; Error "Not translated for the server: <what>" for
// what it does not translate and for the other statements.
ServerStatement translateStatement(const sql::Statement &statement, const TableFields &fields);

} // namespace kadrela::engine::server
