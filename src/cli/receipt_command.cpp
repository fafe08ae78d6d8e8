// kadrela-cli receipt show IDCHIT | receipt pdf IDCHIT FILE
//
// The printed receipt of a stored document: its lines of kind "C" summed by claim, the
// totals and the payer, as text (show) or laid out as the printer gets it (pdf). A document
// without a receipt line prints "Chitanta nu contine nimic!" and exits 1.

#include "cli/arguments.h"
#include "cli/command.h"
#include "collections/receipt_content.h"
#include "storage/schema.h"
#ifdef KADRELA_HAVE_PRINT
#include "cli/print_session.h"
#include "collections/print/coat_of_arms.h"
#include "collections/print/receipt_painter.h"
#endif

#include <iostream>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;

int64_t idArgument(const std::string &text)
{
    const auto v = kadrela::cli::wholeNumberIn(text);
    if (!v || *v <= 0)
        throw UsageError{"not a document identifier: " + text};
    return *v;
}

int runReceipt(const Context &context, const Args &args)
{
    if (args.empty() || (args[0] != "show" && args[0] != "pdf"))
        throw UsageError{"receipt takes show or pdf"};
    const bool pdf = args[0] == "pdf";
    if (args.size() != (pdf ? 3u : 2u))
        throw UsageError{pdf ? "receipt pdf takes IDCHIT FILE" : "receipt show takes IDCHIT"};
    const int64_t idchit = idArgument(args[1]);
    const auto dataDir = context.dataDir();
    if (!kadrela::storage::tableExists(dataDir, "Chitante.dbf"))
        throw std::runtime_error("no receipt table in " + dataDir.string() + " (run kadrela-cli init first)");
    const auto receipt = col::readReceipt(dataDir, idchit, col::TownHall::load(dataDir));
    if (!receipt) {
        std::cerr << "Listare chitanta: Chitanta nu contine nimic!\n";
        return 1;
    }
    if (!pdf) {
        std::cout << col::receiptText(*receipt);
        return 0;
    }
#ifdef KADRELA_HAVE_PRINT
    kadrela::cli::ensurePainting();
    try {
        kadrela::collections::print::writeReceiptPdf(args[2], *receipt, kadrela::collections::print::coatOfArms(dataDir));
    } catch (const std::runtime_error &) {
        std::cerr << "Listare chitanta: " << kadrela::collections::print::PrinterNotReady << "\n";
        return 1;
    }
    std::cout << args[2] << "\n";
    return 0;
#else
    throw std::runtime_error("this build has no printing (built without Qt)");
#endif
}

const kadrela::cli::CommandRegistration receiptRegistration{
    "receipt", "receipt show IDCHIT | receipt pdf IDCHIT FILE   (the printed receipt of a stored document)",
    &runReceipt};

} // namespace
