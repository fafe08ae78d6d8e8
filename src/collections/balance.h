#pragma once
// The position of one household on a calculation date: for every claim group what remains
// from earlier years, what is due now, the reduction for early payment, the increases and
// the total to pay. computeBalance() works it out in memory from SoldCalc, Datorii and
// Debit; BalanceTables (CalcSold) also writes it into the three working tables Impozite,
// Taxe and Debite of the application folder, which the collection window shows.
//
// The data folder and the fiscal year are parameters, so the payment notices and the new
// year's import can reckon a balance on another data folder and year.

#include "base/date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kadrela::collections {

// One SoldCalc row with the amounts the window shows (working table Impozite).
struct TaxGroupRow {
    int64_t idres = 0;
    std::string grupa{};
    int64_t suma = 0, rest = 0, reduc = 0, scutire = 0, dator = 0, depoz = 0, major = 0;
    std::string tip{};
    int64_t cur1 = 0;    // "Rest de plata": the current amount to pay now
    int64_t ram1 = 0;    // "Ramasite": arrears net of the credit, negative when the credit exceeds them
    int64_t major1 = 0;  // "Majorari": every increase to pay
    int64_t red1 = 0;    // "Reducere": the reduction granted now
    int64_t scut1 = 0;   // the exemption
    int64_t deplata = 0; // "Total de plata"
    int64_t achitat = 0; // the amount taken
};

// One Datorii row of a tax or fine (working table Taxe).
struct ClaimRow {
    int64_t iddat = 0;
    std::string grupa{}, denum{}, docjus{};
    int64_t nr = 0;
    std::string tip{};
    int64_t suma = 0, suma2 = 0, restini = 0, rest = 0, reduc = 0;
    std::optional<base::Date> dindata{};
    int64_t cur1 = 0, rest1 = 0, deplata = 0, achitat = 0;
};

// One Debit row still open (working table Debite).
struct DebitRow {
    int64_t iddeb = 0;
    std::string grupa{}, docjus{}, denum{};
    int64_t nr = 0;
    std::string categ{};
    std::optional<base::Date> dindata{}, pendata{};
    int64_t sumaini = 0, sumac = 0;
    int64_t major = 0; // the increase on the row
    int64_t deplata = 0, achitat = 0;
};

struct Balance {
    std::vector<TaxGroupRow> taxes;
    std::vector<ClaimRow> claims;
    std::vector<DebitRow> debits;
    int64_t total = 0; // "Total datorie": DEPLATA summed over the three tables
};

// Who the household is for the reckoning and the two switches of the settings.
struct BalanceRules {
    bool naturalPerson = true;   // Gospodar.TIP = "FIZICA"
    bool suppressed = false;     // Gospodar.NOTAX = "DA": no increases on the tax groups
    bool bonus50 = false;        // BONIF50: reduction also for a tax under 50 lei
    bool reductionLegal = false; // REDUCERE_JURIDICE: reduction also for legal persons
};

// The groups in which the household already had a reduction granted this fiscal year (a
// Chitante line with REDUCERE > 0 dated from 1 January).
std::set<std::string> grantedReductions(const std::filesystem::path &dataDir, int64_t idgos, int fiscalYear);

// The balance of the household on `calc` (the time of day plays no part).
Balance computeBalance(const std::filesystem::path &dataDir, int64_t idgos, base::Date calc, int fiscalYear,
                       const BalanceRules &rules, const std::set<std::string> &granted);

// The rules of one tax group row, filled from its SoldCalc amounts; exposed for the
// documents that reckon a SoldCalc row of their own.
void reckonTaxGroup(TaxGroupRow &row, base::Date calc, int fiscalYear, const BalanceRules &rules, bool granted);
void reckonClaim(ClaimRow &row);
void reckonDebit(DebitRow &row, base::Date calc);

// CalcSold: the three working tables of one household in the application folder, named
// by the working-name rule at the first run and re-created at every run; deleted when the
// object goes.
class BalanceTables {
public:
    explicit BalanceTables(std::filesystem::path applicationDir);
    ~BalanceTables();
    BalanceTables(const BalanceTables &) = delete;
    BalanceTables &operator=(const BalanceTables &) = delete;

    // Writes the three tables from the balance and returns its total.
    int64_t write(const Balance &balance);
    void remove();

    const std::filesystem::path &impozite() const { return m_impozite; }
    const std::filesystem::path &taxe() const { return m_taxe; }
    const std::filesystem::path &debite() const { return m_debite; }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_impozite, m_taxe, m_debite;
};

} // namespace kadrela::collections
