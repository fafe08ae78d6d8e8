// kadrela-cli certificate --household IDGOS [--ra DIR] [--purpose TEXT] [--date D]
//   [--request N] [--request-date D] [--id-type C.I.|B.I.] [--id-series S] [--id-number N]
//   [--property TEXT] [--locality L] [--stamp-duty LEI] [--receipt N] [--receipt-date D]
// The fiscal certificate of a natural person from Data/CFiscal2.rtf: takes the next number,
// writes Cert{n}.rtf in the application folder and prints the number and the path.
// --ra names the agricultural register's data folder whose parcels go into the certificate.

#include "cli/admin_lock.h"
#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "documents/certificate.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace cli = kadrela::cli;
namespace documents = kadrela::documents;

int runCertificate(const Context &context, const Args &args)
{
    const cli::Arguments o(args, {.values = {"--household", "--ra", "--purpose", "--date", "--request", "--request-date",
                                             "--id-type", "--id-series", "--id-number", "--property", "--locality",
                                             "--stamp-duty", "--receipt", "--receipt-date"}});
    const int64_t idgos = o.household();
    const auto today = kadrela::base::Date::today();
    documents::CertificateInput in;
    in.date = o.date("--date", today);
    in.requestNumber = o.text("--request", "");
    in.requestDate = o.date("--request-date", in.date);
    in.idType = o.text("--id-type", "C.I.");
    in.idSeries = o.text("--id-series", "");
    in.idNumber = o.text("--id-number", "");
    in.property = o.text("--property");
    in.propertyLocality = o.text("--locality", "");
    in.purpose = o.text("--purpose", "");
    in.stampDuty = o.money("--stamp-duty").value_or(kadrela::base::Decimal());
    in.receiptNumber = o.text("--receipt", "");
    in.receiptDate = o.date("--receipt-date", in.date);

    const auto dataDir = cli::requireDataFolder(context);
    cli::ConsoleInteraction ui(context, o);
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    if (cli::refusedUnderAdminLock(context, ui, "Certificat fiscal"))
        return 1;

    if (const auto ra = o.text("--ra"))
        in.registerDir = std::filesystem::path(*ra);

    const auto issued = documents::issueCertificate(ui, dataDir, context.home, settings, idgos,
                                                    kadrela::storage::FiscalYear, in);
    if (!issued)
        return 1;
    std::cout << "number: " << issued->number << "\n";
    std::cout << "document: " << issued->document.string() << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration certificateRegistration{
    "certificate",
    "certificate --household IDGOS [--ra DIR] [--purpose TEXT] ...   (fiscal certificate of a natural person)",
    &runCertificate};

} // namespace
