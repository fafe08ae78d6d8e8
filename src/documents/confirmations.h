#pragma once
// Confirmations of debit receipt (the register Confirm.dbf, numbered from the counter CONFNR
// of the settings file) and the garnishment address with its annex, both documents for one
// taxpayer made from the data folder's templates.

#include "base/date.h"
#include "base/decimal.h"
#include "engine/result_set.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
class SettingsStore;
} // namespace kadrela::storage

namespace kadrela::documents {

// --- Choosing a taxpayer (the window "Alegeti un ROL") ---

struct Taxpayer {
    int64_t IDGOS = 0;
    std::string SATUL, ROL, NUMEP, CNP, ADRESA;
    std::string entry; // NUMEP + " rol." + ROL, as the list shows it
};
// The distinct localities of Gospodar, ascending.
std::vector<std::string> taxpayerLocalities(const std::filesystem::path &dataDir);
// The taxpayers of a locality, by their entries ascending.
std::vector<Taxpayer> taxpayersOf(const std::filesystem::path &dataDir, const std::string &locality);
std::optional<Taxpayer> findTaxpayer(const std::filesystem::path &dataDir, int64_t idgos);

// The fields of the window, where the balloons point.
inline constexpr const char *LocalityField = "SatulX";
inline constexpr const char *TaxpayerField = "TitularX";
inline constexpr const char *AmountField = "Suma";
inline constexpr const char *BorderouNumberField = "BordNr";
inline constexpr const char *AddressNumberField = "AdrNr";
inline constexpr const char *RecipientNameField = "NumeDest";
inline constexpr const char *RecipientLocalityField = "LocDest";
inline constexpr const char *RecipientAddressField = "AdrDest";
inline constexpr const char *ConfirmationNumberField = "Numar";
inline constexpr const char *ConfirmationGridField = "Grid";

// The widths of the Confirm columns the typed fields go into.
inline constexpr int RecipientNameWidth = 40;
inline constexpr int RecipientLocalityWidth = 32;
inline constexpr int RecipientAddressWidth = 40;
inline constexpr int64_t LargestAmount = 999999; // SUMA is DECIMAL(6,0)

// "Am ales" without the confirmation panel: the locality and taxpayer checks. Returns the
// taxpayer when both are chosen and the taxpayer lives in that locality.
std::optional<Taxpayer> checkChosenTaxpayer(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                            const std::string &locality, std::optional<int64_t> idgos);

// --- Confirmations ---

// The classification list: GRUPA + "  >> PF >>  " + CODCLF per group of CODCL.dbf, and
// GRUPA + "  >> PJ >>  " + CODCLJ when that code differs.
std::vector<std::string> classificationItems(const std::filesystem::path &dataDir);

// The counter CONFNR: the number the next confirmation takes (1 when unset).
int64_t nextConfirmationNumber(const std::filesystem::path &dataDir);
// "Stabileste numarul Confirmarii": a whole number above 0 is stored as CONFNR; anything else
// gives the balloon "Numar de Confirmare Debit incorect!". Returns whether it was stored.
bool setConfirmationNumber(storage::Interaction &ui, const std::filesystem::path &dataDir, const std::string &text);

struct ConfirmationInput {
    std::string locality;          // SatulX
    std::optional<int64_t> idgos;  // TitularX (empty when none is chosen)
    base::Decimal amount;          // Suma, lei (truncated to whole lei)
    base::Date date;               // DataConf
    double borderouNumber = 0;     // BordNr
    base::Date borderouDate;       // BordData
    std::string classification;    // the chosen item of CodCLX
    std::string recipientName;     // NumeDest
    std::string recipientLocality; // LocDest
    std::string recipientAddress;  // AdrDest
    double addressNumber = 0;      // AdrNr
    base::Date addressDate;        // AdrData
};

// "Am ales" of "Adaugare Confirmare de primire debit": the checks in order, each a balloon
// at its field, every value checked against its column before a number is taken; then
// IDCONF and NRCONF are taken and the row is inserted. Returns the new IDCONF.
std::optional<int64_t> addConfirmation(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                       const ConfirmationInput &input);

// The register, ordered by date and number; `rol` and `namePrefix` (both may be empty)
// filter it as the search fields do.
engine::ResultSet listConfirmations(const std::filesystem::path &dataDir, const std::string &rol = "",
                                    const std::string &namePrefix = "");
// The filter of the two search fields, "" when both are empty.
std::string confirmationFilter(const std::string &rol, const std::string &namePrefix);

// "&Sterge Confirmare" on the selected row (none when the grid is empty): only the last
// confirmation of the whole register (read now, whatever the grid shows) may go, after the
// question. The counter is not moved back. Returns whether a row was deleted.
bool deleteConfirmation(storage::Interaction &ui, const std::filesystem::path &dataDir, std::optional<int64_t> selected);

// The confirmation document from ConfirmareD.rtf, opened through `ui`. Returns the output.
std::optional<std::filesystem::path> printConfirmation(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                       const std::filesystem::path &applicationFolder,
                                                       const storage::SettingsStore &settings, int64_t idconf);

// --- Garnishment address ---

// "doamna" for a personal code whose first digit is even (2, 4, 6, 8: women), "domnul" for
// an odd one and for an empty or non-numeric code.
std::string salutation(const std::string &cnp);

// The garnishment address ("AIP.rtf") or its annex ("Aferent.rtf") for a taxpayer, opened
// through `ui`. Returns the output.
std::optional<std::filesystem::path> printGarnishment(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                      const std::filesystem::path &applicationFolder,
                                                      const storage::SettingsStore &settings,
                                                      const std::string &templateFile, const Taxpayer &taxpayer);

} // namespace kadrela::documents
