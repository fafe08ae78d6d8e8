#pragma once
// The fiscal certificate of a natural person: the property he is recorded with (from the
// patrimony pages and his vehicles, and optionally the parcels of the agricultural register's
// database), what he owes per claim group on the day (the balance), filled into the data
// folder's CFiscal2.rtf. The certificate number (SERVER/CFNR) is taken only when the
// certificate is accepted, under the series' lock, together with the journal row that
// records it, so two workstations never print the same number.

#include "base/date.h"
#include "base/decimal.h"
#include "collections/balance.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {
class Interaction;
class SettingsStore;
} // namespace kadrela::storage

namespace kadrela::documents {

inline constexpr int CertificateClaimRows = 15;
inline constexpr const char *PersonTypeField = "TIP";
inline constexpr const char *StampDutyField = "TimbruVal";
inline constexpr const char *RegisterField = "LocateRA";
inline constexpr base::Decimal LargestStampDuty = base::Decimal::fromInt(1000000); // TimbruVal: six whole digits, no sign

// The particulars of the window "Certificat Fiscal Persoana Fizica".
struct CertificateInput {
    base::Date date;                   // CFData
    std::string requestNumber;         // CereNr
    base::Date requestDate;            // CereData
    std::string idType = "C.I.";       // CITip
    std::string idSeries, idNumber;    // CISeria, CINr
    std::optional<std::string> property; // the chosen TipSup line; none: every line
    std::string propertyLocality;      // SupPoz
    std::optional<std::filesystem::path> registerDir; // the agricultural register, when checked
    std::string purpose;               // Serveste
    base::Decimal stampDuty;           // TimbruVal, lei
    std::string receiptNumber;         // TaxaChitNr
    base::Date receiptDate;            // TaxaChitData
};

// The property lines offered in TipSup: intravilan land (page 4), extravilan land
// (page 1), buildings and annexes with their taxable value (page 2), vehicles.
std::vector<std::string> propertyLines(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                       int64_t idgos);

// The parcels of the household in the agricultural register's database, matched by
// locality (Volume.LOCALIT) and roll, cancelled households skipped; for the fiscal year,
// in the order of RAND.
std::vector<std::string> registerParcelLines(const std::filesystem::path &registerDir, const std::string &locality,
                                             const std::string &rol, int fiscalYear);

// Whether the folder holds the register's Cap2B.dbf.
bool registerAvailable(const std::filesystem::path &registerDir);

// The checks of the certificate's particulars, as the window runs them while they are typed
// and issueCertificate before it takes a number; each tells its refusal in a balloon and
// returns false.
// The taxpayer is a natural person (Gospodar TIP "FIZICA"), at PersonTypeField.
bool acceptCertificateHolder(storage::Interaction &ui, std::string_view personType);
// The agricultural register asked for holds its tables (none known is refused too), at RegisterField.
bool acceptCertificateRegister(storage::Interaction &ui, const std::optional<std::filesystem::path> &registerDir);
// The stamp duty is 0 or more and has at most six whole digits, at StampDutyField.
bool acceptStampDuty(storage::Interaction &ui, base::Decimal stampDuty);

// One row of the claims table.
struct CertificateClaim {
    std::string grupa;
    int64_t current = 0, arrears = 0, increases = 0;
    std::string code; // CODCLF of the group, "-" when it has none
};
// Tax groups, then debit changes, then other taxes, as the balance holds them.
std::vector<CertificateClaim> certificateClaims(const std::filesystem::path &dataDir,
                                                const collections::Balance &balance);
// The claims as the certificate's table holds them: at most `rows` rows. When there are more,
// the last row sums the rest ("Alte creante (k)", code "-"), so that nothing owed is left out
// of the document.
std::vector<CertificateClaim> claimTableRows(std::vector<CertificateClaim> claims,
                                             size_t rows = CertificateClaimRows);

// What the window "Certificat Fiscal Persoana Fizica" proposes: the next number (CFNR, a
// proposal only: the number is taken when the certificate is accepted), the stamp duty last
// used (CFTAXAT), the agricultural register's box (CFDINRA) and folder (CALEVO2010, only
// when it holds Cap2B.dbf), and the purposes used before (CFServeste.txt).
struct CertificateDefaults {
    int64_t nextNumber = 1;
    base::Decimal stampDuty;
    bool fromRegister = false;
    std::optional<std::filesystem::path> registerDir;
    std::vector<std::string> purposes;
};
CertificateDefaults certificateDefaults(const std::filesystem::path &dataDir);
// The box's state, kept whether the certificate is accepted or not.
void rememberRegisterChoice(const std::filesystem::path &dataDir, bool fromRegister);
// A folder located with the window's button (its trailing separator dropped): stored as
// CALEVO2010 and returned when it holds Cap2B.dbf; otherwise nothing is stored.
std::optional<std::filesystem::path> rememberRegisterFolder(const std::filesystem::path &dataDir, std::string folder);

struct IssuedCertificate {
    int64_t number = 0;
    std::filesystem::path document;
};

// Issues the certificate: refuses a legal person (acceptCertificateHolder), a register
// without its tables (acceptCertificateRegister), a stamp duty outside its field
// (acceptStampDuty), a template that is missing
// or unfit (a message naming it); reads the register's parcels; then takes the number and
// writes the document into `outputFolder` ("Cert{n}.rtf") in one step, stores CFTAXAT and
// the purpose list CFServeste.txt, and opens it through `ui`. Anything that fails before
// the document is written whole uses no number, writes no journal row and leaves no file.
// Throws std::runtime_error for a household that does not exist.
std::optional<IssuedCertificate> issueCertificate(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                  const std::filesystem::path &outputFolder,
                                                  const storage::SettingsStore &settings, int64_t idgos,
                                                  int fiscalYear, const CertificateInput &input);

} // namespace kadrela::documents
