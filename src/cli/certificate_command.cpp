// kadrela-cli certificate --household IDGOS [--ra DIR] [--purpose TEXT] [--date D]
//   [--request N] [--request-date D] [--id-type C.I.|B.I.] [--id-series S] [--id-number N]
//   [--property TEXT] [--locality L] [--stamp-duty LEI] [--receipt N] [--receipt-date D]
// The fiscal certificate of a natural person from Data/CFiscal2.rtf: takes the next number,
// writes Cert{n}.rtf in the application folder and prints the number and the path.
// --ra names the agricultural register's data folder whose parcels go into the certificate.

#include "cli/admin_lock.h"
#include "cli/command.h"
#include "cli/document_console.h"
#include "documents/certificate.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;
namespace documents = kadrela::documents;

int runCertificate(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    const auto dataDir = cli::requireDataFolder(context);
    cli::DocumentConsole ui;
    ui.answers = o.answers();
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    if (cli::refusedUnderAdminLock(context, ui, "Certificat fiscal"))
        return 1;

    const int64_t idgos = cli::parseIdentifier(o.required("--household"));
    const auto today = kadrela::base::Date::today();
    auto dateOption = [&](const char *name, kadrela::base::Date fallback) {
        return o.value(name) ? cli::parseDate(*o.value(name)) : fallback;
    };
    documents::CertificateInput in;
    in.date = dateOption("--date", today);
    in.requestNumber = o.value("--request").value_or("");
    in.requestDate = dateOption("--request-date", in.date);
    in.idType = o.value("--id-type").value_or("C.I.");
    in.idSeries = o.value("--id-series").value_or("");
    in.idNumber = o.value("--id-number").value_or("");
    in.property = o.value("--property");
    in.propertyLocality = o.value("--locality").value_or("");
    if (const auto ra = o.value("--ra")) {
        if (!documents::registerAvailable(*ra))
            throw std::runtime_error("Baza de date Registru Agricol nedisponibila! (" + *ra + ")");
        in.registerDir = std::filesystem::path(*ra);
    }
    in.purpose = o.value("--purpose").value_or("");
    in.stampDuty = o.value("--stamp-duty") ? cli::parseNumber(*o.value("--stamp-duty")) : 0;
    in.receiptNumber = o.value("--receipt").value_or("");
    in.receiptDate = dateOption("--receipt-date", in.date);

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
