#pragma once
// Debit changes during the year (Debit.dbf): a purchase, sale, reduction, increase or added
// tax of one household after the yearly assessment. Each carries the amount owed or
// credited for the year and the patrimony change in the terms of the page tables (FISIER,
// CAMP1..8, VAL1..8), which the new-year initialisation applies to the next year's pages.
// Here are the window "Impozite" with its detail pages, its checks, the encoding of a
// change, and the add, modify and delete of page 12.
//
// Modify and delete decide "something was collected" from the row as stored when the person
// accepts, and the statements keep what a cashier collected meanwhile: the UPDATE computes
// SUMAC from the stored SUMAINI and SUMAC, and the DELETE removes the row only while
// SUMAINI=SUMAC.

#include "base/date.h"
#include "base/decimal.h"
#include "engine/result_set.h"
#include "register/page_values.h"
#include "storage/interaction.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::reg {

// "Cumparare", "Vanzare", "Reducere", "Majorare", "Taxa" (CategBox).
std::span<const std::string_view> debitCategories();
// The four tax groups (ImpozitBox).
std::span<const std::string_view> debitGroups();
// "BD" for a purchase or an increase, "BS" otherwise: the prefix of "Doc. justificativ".
std::string_view documentPrefix(std::string_view category);

// The detail page shown for the group.
enum class DetailPage { ConF, ConJ, TI, TE, ITM };
std::optional<DetailPage> detailPageFor(std::string_view group, bool legalPerson);
std::string_view detailPageName(DetailPage page); // "ConF", "ConJ", "TI", "TE", "ITM"

// The choices of the land pages.
std::span<const std::string_view> intravilanDebitCategories(); // "Curti-constructii", then page 4's eight
std::span<const std::string_view> intravilanZones();           // "A".."E"

// Control names for the balloons.
inline constexpr const char *kDebitGrid = "DebitGrid";
inline constexpr const char *kDebitAmountField = "SUMA";

inline constexpr const char *kDebitAddTitle = "Adaugare Debit";
inline constexpr const char *kDebitModifyTitle = "Modifica debit";

// The window "Impozite": one member per control.
struct DebitForm {
    base::Date date;           // "Din data de" (DINDATA)
    std::string group;         // "Denumire impozit" (ImpozitBox)
    std::string category;      // "Categoria" (CategBox)
    int64_t number = 0;        // "Numarul" (Nr)
    std::string explanation;   // "Explicatii" (DOCJUS)
    base::Decimal amount;      // "Valoare impozit" (SUMA), never negative

    // "ConF": buildings of a natural person.
    bool annex = false;                    // "Cladiri" / "Cladiri anexe" (both building pages)
    base::Decimal area;                    // "Suprafata construita (mp)" (SupCon1)
    int year = 0;                          // "Anul darii in folosinta" (AnCon1)
    std::string material = "3,4 SAU 5";    // "Cod material contructie"
    std::string zone = "A";                // "Zona"
    std::string rank = "IV";               // "Rangul"
    // "ConJ": buildings of a legal person.
    base::Decimal inventoryValue;          // "Valoare inventar" (ValInvCon2)
    bool depreciated = false;              // "Amortizata"
    bool notRevalued = false;              // "Neevaluata"
    // "TI" and "TE".
    std::string landCategory;              // "Categoria"
    base::Decimal landArea;                // "Suprafata -"
    std::string landZone = "A";            // "Zona"
    // "ITM".
    std::string vehicleCategory;           // "Categoria"
    base::Decimal capacity;                // "Capacitatea"
    base::Decimal count;                   // "Bucati"
};

// The window as prepared: the year the fiscal year, zones and rank the administrator's
// defaults, date today, everything else 0 or empty; group and category as given (the
// window keeps its last choices). Land and vehicle categories start on their first entry.
DebitForm prepareDebitForm(const PageDefaults &defaults, std::string group = "Impozit pe cladiri",
                           std::string category = "Cumparare");

// Which of the two vehicle fields the category shows.
bool showsCapacity(std::string_view vehicleCategory);
bool showsCount(std::string_view vehicleCategory);

// "&Memoreaza": the explanation squeezed; the detail page checked for a purchase or sale,
// its quantities set to 0 otherwise; a negative amount refused. True when accepted.
bool acceptDebitForm(DebitForm &form, bool legalPerson, storage::Interaction &ui);

// The change as written: GRUPA, DOCJUS, CATEG, DINDATA, PENDATA, DENUM, FISIER, eight
// CAMP/VAL pairs, the signed amount.
struct DebitChange {
    std::string grupa, docjus, categ;
    base::Date dindata, pendata;
    std::string denum, fisier;
    std::array<std::string, 8> camp, val;
    base::Decimal amount; // negative for "Vanzare" and "Reducere"

    std::vector<std::string> values() const; // the 24 values in order, dates "dd.MM.yyyy"
};
// The first day of the month two months after the date: 15.03 -> 01.05, 31.12 -> 01.02.
base::Date dueDate(base::Date from);
DebitChange buildDebitChange(const DebitForm &form, bool legalPerson);

// A value of a change (VAL1..VAL8) read as a number: "0.5", and "0,5" with a decimal comma
// as Romanian keyboards and the new-year import write it ("1,234.5" keeps "," as the
// thousands separator); blanks around it allowed. Nothing when it is not a number, so a
// caller never takes a movement it cannot read for 0.
std::optional<base::Decimal> debitValueNumber(std::string_view text);

// A Debit.dbf row as stored.
struct StoredDebit {
    int64_t iddeb = 0;
    int64_t idgos = 0;
    int64_t nr = 0;
    DebitChange change;
    base::Decimal sumaini, sumac;

    bool collectedOn() const { return sumaini != sumac; }
};
std::optional<StoredDebit> readDebit(const std::filesystem::path &dataDir, int64_t iddeb);
// The window filled from a stored change (the detail page decoded from DENUM, CAMP1, VAL1..).
DebitForm debitFormFrom(const StoredDebit &debit, const PageDefaults &defaults);

// "Adau&ga" on acceptance: the checks, then the row with a new IDDEB and SUMAINI = SUMAC =
// the signed amount. Returns the IDDEB, nullopt when refused.
std::optional<int64_t> addDebit(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t idgos,
                                bool legalPerson, DebitForm &form);
// "M&odifica" on acceptance: the checks; when something was collected, the question
// "Modifica debit"; the new amount keeping what was collected. False when refused.
bool modifyDebit(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddeb, bool legalPerson,
                 DebitForm &form);
// "S&terge": only a change nothing was collected on, after the question. True when deleted.
bool deleteDebit(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddeb);

// Page 12's list of the household's debit changes.
engine::ResultSet householdDebits(const std::filesystem::path &dataDir, int64_t idgos);

} // namespace kadrela::reg
