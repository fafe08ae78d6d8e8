// kadrela-cli patrimony-xml FILE [--declarant-name N --declarant-firstname P
//   --declarant-function F] [--date D]
// The vehicles of the roll as the tax agency's patrimony XML. The declarant defaults to the
// one remembered from the previous export and is remembered again; D (default today) is
// the report date. Prints the file and the number of vehicles.

#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "documents/patrimony_xml.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace documents = kadrela::documents;

int runPatrimonyXml(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--declarant-name", "--declarant-firstname", "--declarant-function",
                                                      "--date"},
                                           .minWords = 1,
                                           .maxWords = 1});
    const auto today = o.date("--date", kadrela::base::Date::today());
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    documents::Declarant d = documents::storedDeclarant(dataDir);
    d.name = o.text("--declarant-name", d.name);
    d.firstName = o.text("--declarant-firstname", d.firstName);
    d.function = o.text("--declarant-function", d.function);
    kadrela::cli::ConsoleInteraction ui(context, o);
    const auto target = std::filesystem::absolute(o.words().front());
    if (!kadrela::cli::mayWriteOutput(context, ui, target, "Salvare fisier XML"))
        return 1;
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    int vehicles = 0;
    const auto file = documents::exportPatrimonyXml(ui, dataDir, settings, d, today, kadrela::storage::FiscalYear,
                                                    target, &vehicles);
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
