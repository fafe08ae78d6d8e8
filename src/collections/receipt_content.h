#pragma once
// What a printed receipt shows: the town hall's header, the series and number, the payer,
// the lines of kind "C" of one document summed by claim, the totals and the collector.
// Built from Chitante (or a table of the same fields) with no painting involved, so the
// command line, the tests and the print layout read the same content.

#include "base/date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::collections {

// The town hall's texts of the settings that head every printed document.
struct TownHall {
    std::string county;     // JudetulLab
    std::string name;       // PrimariaLab
    std::string fiscalCode; // CUILab
    std::string locality;   // LocalitateaLab

    // Read from the data folder's settings (Ini.dbf).
    static TownHall load(const std::filesystem::path &dataDir);
};

struct ReceiptLine {
    std::string claim; // GRUPA + " - " + DENUM (the group alone when DENUM is empty)
    std::string code;  // CODCLAS
    int64_t current = 0;   // |CURENT + DEPOZIT|
    int64_t arrears = 0;   // |RESTANTA|
    int64_t increases = 0; // |MAJOREST + MAJOR|
    int64_t reduction = 0; // |REDUCERE|

    int64_t total() const { return arrears + current + increases - reduction; }
};

struct ReceiptContent {
    // Line slots on one copy of the receipt.
    static constexpr size_t SlotsPerPage = 8;

    TownHall townHall;
    int64_t idchit = 0;
    std::string series;
    int64_t number = 0;
    base::Date date;
    std::string taxpayer; // NUMEP
    std::string address;  // ADRESA
    std::string payer;    // PLATNUME
    std::string rol;
    bool naturalPerson = true; // TIPF "F"
    std::string code;          // CNP: the personal code or the fiscal code
    std::string collector;     // INCANUME
    std::string badge;         // LEGITIMA
    std::vector<ReceiptLine> lines; // ordered by claim

    // "PF" or "PJ".
    std::string personKind() const { return naturalPerson ? "PF" : "PJ"; }
    // "Cod numeric personal" and "Cod unic de inregistrare": the code under the person's
    // kind, " - " under the other.
    std::string personalCode() const { return naturalPerson ? code : " - "; }
    std::string fiscalCodeOfPayer() const { return naturalPerson ? " - " : code; }
    // The sums over every line.
    ReceiptLine totals() const;
    // The two lines about the seal, printed only for the town hall of that locality.
    bool sealNote() const;
    // Pages of the printout: eight lines each, at least one page. A receipt of more than
    // eight lines continues on further pages, each carrying the same total.
    size_t pageCount() const;
    std::vector<ReceiptLine> pageLines(size_t page) const;
};

inline constexpr const char *SealNoteLines[2] = {"Chitantele sunt valabile numai daca au aplicat pe verso",
                                                 "sigiliul autoritatii administratiei publice locale."};

// The receipt of document `idchit` from the table `table` (Chitante.dbf of the data folder
// when empty). Only lines of kind "C" count; nothing when the document has none.
std::optional<ReceiptContent> readReceipt(const std::filesystem::path &dataDir, int64_t idchit,
                                          const TownHall &townHall, const std::filesystem::path &table = {});

// The stored receipt of document `idchit` as it is printed or shown again; for a document
// without a receipt line the error "Chitanta nu contine nimic!" (titled "Listare chitanta")
// through ui, and nothing.
std::optional<ReceiptContent> receiptToPrint(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                             int64_t idchit, const TownHall &townHall);

// The receipt as text: header, lines and totals, one tab-separated row each.
std::string receiptText(const ReceiptContent &receipt);

} // namespace kadrela::collections
