#pragma once
// kadrela-cli server import|export|check: moving a town's tables between a data folder
// and a schema of a PostgreSQL server. server_command.cpp reads the action and hands the
// rest of the arguments to its file.

#include "cli/command.h"

namespace kadrela::cli {

int runServerImport(const Context &context, const Args &args);
int runServerExport(const Context &context, const Args &args);
int runServerCheck(const Context &context, const Args &args);

} // namespace kadrela::cli
