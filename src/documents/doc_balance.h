#pragma once
// The balance of one household for the documents (payment notices, the lists of amounts to
// collect): the documents' own copy of the cashier's balance steps. It differs from the
// cashier's in three ways: the early-payment reduction depends only on the group having no
// exemption and the household being a natural person (and the caller may switch it off
// altogether); the fee lines are those with SUMA or REST not 0 or a reduction; every Debit
// row is taken. Amounts are whole lei; increases are computed in fixed point.

#include "base/date.h"

#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace kadrela::engine {
class ResultSet;
}

namespace kadrela::documents {

// The late-payment increase, in whole lei, of `amount` due on `due`, reckoned on
// `calculation`: 2% for every change of calendar month between the two dates, and for any
// time before 1 July 2010 a further 0.1% a day. 0 when suppressed, when the calculation
// date is not after the due date, or when the amount is not positive.
int64_t lateIncrease(int64_t amount, base::Date due, base::Date calculation, bool suppressed = false);

// A fee line (Datorii outside the four tax groups): TaxeTmp.
struct FeeLine {
    int64_t IDDAT = 0;
    std::string GRUPA, DENUM, DOCJUS, TIP;
    int64_t SUMA = 0;
    std::optional<base::Date> DINDATA;
    int64_t SUMA2 = 0, RESTINI = 0, REST = 0, REDUC = 0;
    int64_t CUR1 = 0, REST1 = 0, DEPLATA = 0;
};

// A tax group (a SoldCalc row): ImpTmp.
struct TaxGroupLine {
    int64_t IDRES = 0;
    std::string GRUPA, TIP;
    int64_t SUMA = 0, REST = 0, REDUC = 0, SCUTIRE = 0, DATOR = 0, DEPOZ = 0, MAJOR = 0;
    int64_t CUR1 = 0, RAM1 = 0, MAJOR1 = 0, RED1 = 0, SCUT1 = 0, DEPLATA = 0;
};

// A debit change (a Debit row): DebTmp.
struct DebitLine {
    int64_t IDDEB = 0;
    std::string GRUPA, DENUM, DOCJUS, CATEG;
    std::optional<base::Date> DINDATA, PENDATA;
    int64_t SUMAC = 0;
    int64_t MAJOR = 0, DEPLATA = 0;
};

struct DocBalanceResult {
    std::vector<FeeLine> fees;       // in table order
    std::vector<TaxGroupLine> taxes; // in table order
    std::vector<DebitLine> debits;   // in table order
    int64_t total = 0;               // what the household must pay, whole lei
};

struct DocBalanceOptions {
    bool naturalPerson = true; // Gospodar TIP is "FIZICA"
    bool noReduction = false;  // SoldCalc REDUC is taken as 0
    bool noIncreases = false;  // the household's NOTAX is "DA"
};

// DocBalance: reads the household's Datorii, SoldCalc and Debit rows from the data folder
// and computes every line and the total on `date`; `fiscalYear` gives 1 January, 31 March
// and 30 September. Engine errors propagate.
DocBalanceResult DocBalance(const std::filesystem::path &dataDir, int fiscalYear, int64_t idgos,
                            const DocBalanceOptions &options, base::Date date);

// What DocBalance reads of one household: its fee lines, debit changes and tax groups, in
// table order, with the tables' fields (the computed ones 0).
struct DocBalanceRows {
    std::vector<FeeLine> fees;
    std::vector<DebitLine> debits;
    std::vector<TaxGroupLine> taxes;
};
DocBalanceRows readDocBalanceRows(const std::filesystem::path &dataDir, int64_t idgos);
// Its pieces, for a caller that reads the household's Datorii rows itself for more than
// the balance: the columns of a fee line, the condition (SQL) that makes a Datorii row one,
// the fee line of a result's current row, and the Debit and SoldCalc rows.
extern const char *const FeeColumns;
std::string feeCondition();
FeeLine feeLineOf(const engine::ResultSet &rows);
void readDebitAndTaxRows(const std::filesystem::path &dataDir, int64_t idgos, DocBalanceRows &rows);
// The rows of every household, by IDGOS, read with one statement per table: for the lists
// that visit the whole town, which would otherwise run three statements per household.
std::unordered_map<int64_t, DocBalanceRows> readTownBalanceRows(const std::filesystem::path &dataDir);
// The balance of rows read before (a household without rows: empty rows).
DocBalanceResult DocBalanceOf(const DocBalanceRows &rows, int fiscalYear, const DocBalanceOptions &options,
                              base::Date date);

// The balances of the households a list visits: for the whole town from its rows read once
// (readTownBalanceRows), else household by household (DocBalance, through the index files).
class DocBalances {
public:
    DocBalances(std::filesystem::path dataDir, int fiscalYear, bool wholeTown);
    DocBalanceResult of(int64_t idgos, const DocBalanceOptions &options, base::Date date) const;

private:
    std::filesystem::path m_dataDir;
    int m_fiscalYear;
    std::optional<std::unordered_map<int64_t, DocBalanceRows>> m_town;
};

// The three working tables of a balance, for callers that read them with statements:
// TaxeTmp, ImpTmp and DebTmp in `folder`, each named by the working-name rule and filled
// with the result's lines. The files stay until the caller deletes them (deleteWorkingTables).
struct DocBalanceTables {
    std::filesystem::path taxeTmp, impTmp, debTmp;
};
DocBalanceTables writeWorkingTables(const std::filesystem::path &folder, const DocBalanceResult &result);
void deleteWorkingTables(const DocBalanceTables &tables);

} // namespace kadrela::documents
