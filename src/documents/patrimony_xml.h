#pragma once
// The patrimony export for the national tax agency: every car recorded on the vehicles
// page of the roll as one <Auto> element of an XML file in the agency's format
// (namespace "mfp:anaf:patrimoniu:v1"), with the declarant's name and function.

#include "base/date.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kadrela::storage {
class Interaction;
class SettingsStore;
} // namespace kadrela::storage

namespace kadrela::documents {

struct Declarant {
    std::string name;      // NumeD
    std::string firstName; // PrenumeD
    std::string function;  // FunctieD
};

inline constexpr const char *DeclarantNameField = "NumeD";
inline constexpr const char *DeclarantFirstNameField = "PrenumeD";
inline constexpr const char *DeclarantFunctionField = "FunctieD";
inline constexpr int DeclarantFieldWidth = 100;

// The town hall's fiscal code must be set: otherwise the error "Nu ati trecut CUI-ul la
// Administrare!" and false.
bool checkPatrimonyFiscalCode(storage::Interaction &ui, const storage::SettingsStore &settings);

// The declarant remembered from the previous export (section VAR of the settings file).
Declarant storedDeclarant(const std::filesystem::path &dataDir);

// "Creaza XML": each field squeezed, then the checks in order (balloons at the fields).
bool checkDeclarant(storage::Interaction &ui, Declarant &declarant);

// An attribute value as XML: & < > " ' as entity references, control characters dropped.
std::string xmlAttributeValue(std::string_view utf8);

struct PatrimonyExport {
    std::string text;  // the whole file
    int vehicles = 0;  // <Auto> elements, the value of totalPlata_A
};

// The file's text, lines ending CR LF. Engine errors propagate.
PatrimonyExport buildPatrimonyXml(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                  const storage::SettingsStore &settings, const Declarant &declarant, base::Date today,
                                  int fiscalYear);

// The whole export after the window: the declarant is checked and stored back, the
// document built, and written to `file`, or to the file chosen in the save dialog when
// `file` is empty (nothing is written when the dialog is given up). The file is written
// under a temporary name first, so an error leaves no half file. Returns the file written.
std::optional<std::filesystem::path> exportPatrimonyXml(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                        const storage::SettingsStore &settings, Declarant declarant,
                                                        base::Date today, int fiscalYear,
                                                        std::optional<std::filesystem::path> file, int *vehicles = nullptr);

} // namespace kadrela::documents
