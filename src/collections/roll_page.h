#pragma once
// The roll page of one household: every group from its opening balance through the year's
// debits, the debit changes and the payments, with a running balance. Built headless; the
// print layout and the spreadsheet writer only place its lines.

#include "base/date.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::xls {
class Sheet;
class Workbook;
}

namespace kadrela::collections {

// One line of the page. A blank line (spacing between groups) has an empty document.
struct RollLine {
    std::string group;    // the group's name in upper case
    std::string document; // "L.R. / L.P.", "Debit 2013", "BD 12/10.02.2013", "Chit.41/15.05.2013", ...
    int64_t debit = 0;
    int64_t credit = 0;
    int64_t balance = 0;
    int64_t increases = 0;

    bool blank() const { return document.empty(); }
};

struct RollPage {
    std::string locality;
    std::string rol;
    std::string taxpayer; // NUMEP
    std::string code;     // CNP
    std::string address;
    std::string patrimony; // "DENUM = CANT UM; " joined
    bool exempt = false;   // NOTAX "DA": no increases shown, increases paid counted as credit
    std::vector<RollLine> lines;
};

// The page of household `idgos` for the fiscal year; `today` dates the "AMENZI" opening
// line made up when the household has no fine. Throws std::runtime_error when the household
// does not exist.
RollPage buildRollPage(const std::filesystem::path &dataDir, int64_t idgos, int fiscalYear, base::Date today);

// Writes the page into an open sheet from spreadsheet row `rowCursor` (1 is the first row)
// on and moves the cursor two rows past the last row written.
void writeRollPage(xls::Workbook &book, xls::Sheet &sheet, const RollPage &page, int &rowCursor);

// The cell formats of the page's bordered header. A workbook holds about 4,000 formats, so
// a list that writes many pages into one workbook adds them once and shares them.
struct RollPageFormats {
    uint16_t top = 0, bottom = 0, topRight = 0, bottomRight = 0;
};
RollPageFormats addRollPageFormats(xls::Workbook &book);
void writeRollPage(xls::Sheet &sheet, const RollPageFormats &formats, const RollPage &page, int &rowCursor);
// How many rows writeRollPage fills from the cursor to the page's last row.
int rollPageRows(const RollPage &page);

// The page's non-blank lines as tab-separated text: group, document, debit, credit,
// balance, increases.
std::string rollPageText(const RollPage &page);

} // namespace kadrela::collections
