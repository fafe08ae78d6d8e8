// kadrela-cli journal [--from dd.MM.yyyy] [--to dd.MM.yyyy] [--household IDGOS] — the
// audit journal (Jurnal.dbf) of the data folder, in the order it was written, printed as
// `sql` prints a SELECT.

#include "base/date.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/result_output.h"
#include "engine/database.h"
#include "storage/journal.h"
#include "storage/schema.h"

#include <filesystem>
#include <iostream>
#include <optional>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace storage = kadrela::storage;

int runJournal(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--from", "--to", "--household"}});
    // The journal's filter takes the dates as typed, once they read as dates.
    o.date("--from");
    o.date("--to");
    const std::optional<int64_t> idgos =
        o.has("--household") ? std::optional<int64_t>(o.household()) : std::nullopt;
    const auto from = o.text("--from"), to = o.text("--to");
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    auto rs = kadrela::engine::Database().query(storage::journalQuery(dataDir, from, to, idgos));
    kadrela::cli::printRows(rs);
    return 0;
}

const kadrela::cli::CommandRegistration reg{
    "journal", "journal [--from dd.MM.yyyy] [--to dd.MM.yyyy] [--household IDGOS]", &runJournal};

} // namespace
