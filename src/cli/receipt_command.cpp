// kadrela-cli receipt show IDCHIT | receipt pdf IDCHIT FILE
//
// The printed receipt of a stored document: its lines of kind "C" summed by claim, the
// totals and the payer, as text (show) or laid out as the printer gets it (pdf). A document
// without a receipt line prints "Chitanta nu contine nimic!" and exits 1.

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "collections/receipt_content.h"
#include "storage/schema.h"
#include "cli/print_session.h"
#include "collections/print/coat_of_arms.h"
#include "collections/print/receipt_painter.h"

#include <iostream>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;

int runReceipt(const Context &context, const Args &args)
{
    if (args.empty() || (args[0] != "show" && args[0] != "pdf"))
        throw UsageError{"receipt takes show or pdf"};
    const bool pdf = args[0] == "pdf";
    const size_t words = pdf ? 2 : 1;
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), {.minWords = words, .maxWords = words});
    const int64_t idchit = kadrela::cli::identifierIn(o.words()[0], "IDCHIT");
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    const std::filesystem::path file = pdf ? o.words()[1] : std::string();
    kadrela::cli::ConsoleInteraction ui(context, o);
    if (pdf && !kadrela::cli::mayWriteOutput(context, ui, file, "Listare chitanta"))
        return 1;
    const auto receipt = col::receiptToPrint(ui, dataDir, idchit, col::TownHall::load(dataDir));
    if (!receipt)
        return 1;
    if (!pdf) {
        std::cout << col::receiptText(*receipt);
        return 0;
    }
    kadrela::cli::ensurePainting();
    try {
        kadrela::collections::print::writeReceiptPdf(file, *receipt, kadrela::collections::print::coatOfArms(dataDir));
    } catch (const std::runtime_error &) {
        std::cerr << "Listare chitanta: " << kadrela::collections::print::PrinterNotReady << "\n";
        return 1;
    }
    std::cout << file.string() << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration receiptRegistration{
    "receipt", "receipt show IDCHIT | receipt pdf IDCHIT FILE   (the printed receipt of a stored document)",
    &runReceipt};

} // namespace
