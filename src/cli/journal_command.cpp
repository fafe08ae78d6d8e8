// kadrela-cli journal [--from dd.MM.yyyy] [--to dd.MM.yyyy] [--household IDGOS] — the
// audit journal (Jurnal.dbf) of the data folder, in the order it was written, printed as
// `sql` prints a SELECT.

#include "base/date.h"
#include "cli/command.h"
#include "cli/result_output.h"
#include "engine/database.h"
#include "storage/journal.h"
#include "storage/schema.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace storage = kadrela::storage;

// Checks the text with Date::parse but returns the text itself, not the parsed date, so
// journalQuery receives the value exactly as typed; a text that does not parse ends the command
// with a UsageError naming the option.
std::string dateArgument(const std::string &option, const std::string &text)
{
    if (!kadrela::base::Date::parse(text))
        throw UsageError{option + " takes a date dd.MM.yyyy, not " + text};
    return text;
}

int runJournal(const Context &context, const Args &args)
{
    std::optional<std::string> from, to;
    std::optional<int64_t> idgos;
    // Options come in pairs of name and value, so the index steps by two; an option given twice
    // keeps its last value.
    for (size_t i = 0; i < args.size(); i += 2) {
        // A trailing option with no value after it, such as a lone "--to", is refused here rather
        // than read past the end.
        if (i + 1 >= args.size())
            throw UsageError{"missing the value of " + args[i]};
        const std::string &value = args[i + 1];
        if (args[i] == "--from") {
            from = dateArgument(args[i], value);
        } else if (args[i] == "--to") {
            to = dateArgument(args[i], value);
        } else if (args[i] == "--household") {
            int64_t id = 0;
            // from_chars must use up the whole value and give a positive number: "12a" stops
            // early, "0" and "-3" fail id <= 0, and a number too large for int64_t sets ec.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
            if (ec != std::errc() || end != value.data() + value.size() || id <= 0)
                throw UsageError{"not a household identifier: " + value};
            idgos = id;
        } else {
            throw UsageError{"unknown option " + args[i]};
        }
    }
    const auto dataDir = context.dataDir();
    // Without Jurnal.dbf the command stops with exit code 1 and a hint to run init, before any
    // query is built.
    if (!storage::tableExists(dataDir, "Jurnal.dbf")) {
        std::cerr << "no journal in " << dataDir.string() << " (run kadrela-cli init first)\n";
        return 1;
    }
    auto rs = kadrela::engine::Database().query(storage::journalQuery(dataDir, from, to, idgos));
    kadrela::cli::printRows(rs);
    return 0;
}

const kadrela::cli::CommandRegistration reg{
    "journal", "journal [--from dd.MM.yyyy] [--to dd.MM.yyyy] [--household IDGOS]", &runJournal};

} // namespace
