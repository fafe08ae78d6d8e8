// kadrela-cli search [--name TEXT] [--rol R] [--cnp C] [--locality L] [--address A] [--form FIZICA|JURIDICA]
//
// The households the cashier's search finds: the name contained in any case, the personal
// code and the address by their beginning, the roll number and the locality equal. Prints
// IDGOS, locality, ROL, name, CNP, address and legal form, ordered by name.

#include "cli/arguments.h"
#include "cli/command.h"
#include "collections/household_search.h"
#include "storage/schema.h"

#include <iostream>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;

int runSearch(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--name", "--rol", "--cnp", "--locality", "--address", "--form"}});
    kadrela::collections::SearchFilter filter;
    filter.name = o.text("--name", filter.name);
    filter.rol = o.text("--rol", filter.rol);
    filter.cnp = o.text("--cnp", filter.cnp);
    filter.locality = o.text("--locality", filter.locality);
    filter.address = o.text("--address", filter.address);
    filter.form = o.text("--form", filter.form);
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    std::cout << "IDGOS\tSATUL\tROL\tNUMEP\tCNP\tADRESA\tTIP\n";
    for (const auto &r : kadrela::collections::HouseholdSearch::search(dataDir, filter))
        std::cout << r.idgos << '\t' << r.satul << '\t' << r.rol << '\t' << r.numep << '\t' << r.cnp << '\t' << r.adresa
                  << '\t' << r.tip << '\n';
    return 0;
}

const kadrela::cli::CommandRegistration searchRegistration{
    "search", "search [--name TEXT] [--rol R] [--cnp C] [--locality L] [--address A] [--form FIZICA|JURIDICA]", &runSearch};

} // namespace
