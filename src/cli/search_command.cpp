// kadrela-cli search [--name TEXT] [--rol R] [--cnp C] [--locality L] [--address A] [--form FIZICA|JURIDICA]
//
// The households the cashier's search finds: the name contained in any case, the personal
// code and the address by their beginning, the roll number and the locality equal. Prints
// IDGOS, locality, ROL, name, CNP, address and legal form, ordered by name.

#include "cli/command.h"
#include "collections/household_search.h"
#include "storage/schema.h"

#include <iostream>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

int runSearch(const Context &context, const Args &args)
{
    kadrela::collections::SearchFilter filter;
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError{"missing value after " + args[i]};
        const auto &v = args[i + 1];
        if (args[i] == "--name")
            filter.name = v;
        else if (args[i] == "--rol")
            filter.rol = v;
        else if (args[i] == "--cnp")
            filter.cnp = v;
        else if (args[i] == "--locality")
            filter.locality = v;
        else if (args[i] == "--address")
            filter.address = v;
        else if (args[i] == "--form")
            filter.form = v;
        else
            throw UsageError{"unknown option " + args[i]};
    }
    const auto dataDir = context.dataDir();
    if (!kadrela::storage::tableExists(dataDir, "Gospodar.dbf"))
        throw std::runtime_error("no household table in " + dataDir.string() + " (run kadrela-cli init first)");
    const kadrela::collections::HouseholdSearch search(dataDir);
    std::cout << "IDGOS\tSATUL\tROL\tNUMEP\tCNP\tADRESA\tTIP\n";
    for (const auto &r : search.find(filter))
        std::cout << r.idgos << '\t' << r.satul << '\t' << r.rol << '\t' << r.numep << '\t' << r.cnp << '\t' << r.adresa
                  << '\t' << r.tip << '\n';
    return 0;
}

const kadrela::cli::CommandRegistration searchRegistration{
    "search", "search [--name TEXT] [--rol R] [--cnp C] [--locality L] [--address A] [--form FIZICA|JURIDICA]", &runSearch};

} // namespace
