// kadrela-cli patrimony-xml FILE [--declarant-name N --declarant-firstname P
//   --declarant-function F] [--date D]
// The vehicles of the roll as the tax agency's patrimony XML. The declarant defaults to the
// one remembered from the previous export and is remembered again; D (default today) is
// the report date. Prints the file and the number of vehicles.

#include "cli/command.h"
#include "cli/document_console.h"
#include "documents/patrimony_xml.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace documents = kadrela::documents;

int runPatrimonyXml(const Context &context, const Args &args)
{
    const kadrela::cli::Options o(args, {});
    if (o.positional().size() != 1)
        throw UsageError{"patrimony-xml FILE"};
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    documents::Declarant d = documents::storedDeclarant(dataDir);
    d.name = o.value("--declarant-name").value_or(d.name);
    d.firstName = o.value("--declarant-firstname").value_or(d.firstName);
    d.function = o.value("--declarant-function").value_or(d.function);
    const auto today = o.value("--date") ? kadrela::cli::parseDate(*o.value("--date")) : kadrela::base::Date::today();
    kadrela::cli::DocumentConsole ui;
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    int vehicles = 0;
    const auto file = documents::exportPatrimonyXml(ui, dataDir, settings, d, today, kadrela::storage::FiscalYear,
                                                    std::filesystem::absolute(o.positional().front()), &vehicles);
    if (!file)
        return 1;
    std::cout << "file: " << file->string() << "\n";
    std::cout << "vehicles: " << vehicles << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration patrimonyRegistration{
    "patrimony-xml",
    "patrimony-xml FILE [--declarant-name N --declarant-firstname P --declarant-function F] [--date D]   "
    "(vehicles as the tax agency's XML)",
    &runPatrimonyXml};

} // namespace
