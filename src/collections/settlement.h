#pragma once
// The settlement of the amounts typed at the cashier's desk: each amount is split inside
// its group into arrears, carried increases, current year, this year's increases,
// reduction and credit, and the group's new balance is worked out. Pure computation on a
// Balance whose ACHITAT fields hold the amounts; nothing is read or written here.

#include "base/date.h"
#include "collections/balance.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kadrela::collections {

// The kind letter of a collection document (Chitante.TIP).
enum class DocumentKind : char {
    Receipt = 'C',
    Transfer = 'V',
    PaymentOrder = 'O',
    AccountingNote = 'N',
};

// The parts of one settlement step (a ChitTmp line). TOTAL is the sum of the parts less
// the reduction, for every line.
struct LineAmounts {
    int64_t restanta = 0, majorest = 0, depozit = 0, curent = 0, major = 0, reducere = 0;

    int64_t total() const { return restanta + majorest + depozit + curent + major - reducere; }
    bool isZero() const { return !restanta && !majorest && !depozit && !curent && !major && !reducere; }
    LineAmounts &operator+=(const LineAmounts &o);
    friend bool operator==(const LineAmounts &, const LineAmounts &) = default;
};

struct SettlementLine {
    std::string grupa;
    std::string denum; // the DOCJUS of the tax, fine or debit row paid; empty for a tax group
    LineAmounts amounts;
};

// New values of a SoldCalc row (FinalTmp), a Datorii row (FTaxe), a Debit row (FDebit).
struct NewGroupBalance {
    int64_t idres = 0;
    int64_t suma = 0, rest = 0, reduc = 0, dator = 0, depoz = 0, major = 0;
    friend bool operator==(const NewGroupBalance &, const NewGroupBalance &) = default;
};
struct NewClaimBalance {
    int64_t iddat = 0, suma = 0, rest = 0;
};
struct NewDebitBalance {
    int64_t iddeb = 0, sumac = 0;
};

struct Settlement {
    DocumentKind kind = DocumentKind::Receipt;
    std::vector<SettlementLine> lines;     // in settlement order, zero lines left out
    std::vector<NewGroupBalance> groups;   // every tax group, amount or not
    std::vector<NewClaimBalance> claims;   // the claims that received an amount
    std::vector<NewDebitBalance> debits;   // the debit changes that received an amount
};

// Settles every amount of `balance` (its ACHITAT fields) on the calculation date. The
// increases are suppressed by the same rule as the balance shown (`suppressed`, the
// household's NOTAX), so what the cashier sees is what the document charges.
Settlement settle(const Balance &balance, base::Date calc, int fiscalYear, DocumentKind kind, bool suppressed);

// One tax group alone (the steps of the settlement of a SoldCalc row).
NewGroupBalance settleTaxGroup(const TaxGroupRow &row, int64_t amount, base::Date calc, int fiscalYear,
                               DocumentKind kind, bool suppressed, std::vector<SettlementLine> &lines);

} // namespace kadrela::collections
