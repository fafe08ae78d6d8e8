// The cash desk's spreadsheets on a small day of documents, read back with xlrd.

#include "collections/cash_book.h"
#include "reports/cash_desk_lists.h"
#include "desk_fixture.h"
#include "xlrd_check.h"

#include <gtest/gtest.h>

namespace kadrela::collections {
namespace {

using storage::Grade;
using testing::day;
using namespace reports;

// Checks shared by the lists: the numbers of the column headed `head` in the rows below
// it up to the row labelled `label` (any column), and the number of that row's cell.
const char *const kHelpers = R"(
def find(text, after=-1):
    for r in range(after + 1, sh.nrows):
        for c in range(sh.ncols):
            if str(v(r, c)).strip() == text:
                return r, c
    raise Exception('no cell ' + text)

def column(head, label):
    hr, hc = find(head)
    lr, _ = find(label, hr)
    body = [v(r, hc) for r in range(hr + 1, lr) if isinstance(v(r, hc), float)]
    return sum(body), v(lr, hc)

def expect(head, label, amount):
    body, total = column(head, label)
    check(body == amount, '%s: rows sum to %r, not %r' % (head, body, amount))
    check(total == amount, '%s: %s holds %r, not %r' % (head, label, total, amount))
)";

class CentralizersTest : public testing::DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        for (const char *t : {"RegCasa.dbf", "Ini.dbf"})
            db.execute(storage::createTableStatement(dataDir(), *storage::findTable(t)));
        // A day of documents: two receipts (one of a legal person), a payment order, a
        // transfer and an accounting note, by two collectors; one receipt the day before.
        document(1, "10.05.2013", "ANA", "C", "Impozit pe cladiri", "07.02.01", "F", {.restanta = 100, .majorest = 20, .curent = 300, .major = 5, .reducere = 30});
        document(1, "10.05.2013", "ANA", "C", "Amenzi", "35.02.50", "F", {.curent = 50});
        document(2, "10.05.2013", "ION", "C", "Impozit pe cladiri", "07.02.02", "J", {.depozit = 40, .curent = 600000});
        document(7, "10.05.2013", "ION", "C", "Impozit pe cladiri", "07.02.02", "J", {.curent = 500000});
        document(3, "10.05.2013", "ANA", "O", "Impozit pe cladiri", "07.02.01", "F", {.curent = -60});
        document(4, "10.05.2013", "ION", "V", "Impozit pe cladiri", "07.02.01", "F", {.restanta = 70, .curent = 30});
        document(5, "10.05.2013", "ANA", "N", "Impozit pe cladiri", "07.02.01", "F", {.restanta = 15, .curent = -15});
        document(6, "09.05.2013", "ANA", "C", "Impozit pe cladiri", "07.02.01", "F", {.curent = 7});
        CashBook(dataDir(), "ANA", Grade::Casier, ui).add({"Depunere banca", true, 200, day("10.05.2013")});
        CashBook(dataDir(), "ION", Grade::Casier, ui).add({"Plata \"posta\"", true, 30, day("10.05.2013")});
    }

    struct Amounts {
        int64_t restanta = 0, majorest = 0, depozit = 0, curent = 0, major = 0, reducere = 0;
    };
    void document(int64_t id, const char *date, const char *collector, const char *tip, const char *grupa,
                  const char *cod, const char *tipf, Amounts a)
    {
        const auto n = [](int64_t v) { return std::to_string(v); };
        const int64_t total = a.restanta + a.majorest + a.depozit + a.curent + a.major - a.reducere;
        db.execute("INSERT INTO " + table("Chitante.dbf")
                   + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, SATUL, ROL, GRUPA, CODCLAS, NUMEP, TIPF, PLATNUME, INCANUME,"
                     " RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP) VALUES ("
                   + n(id) + ", 7, " + n(id) + ", \"AB\", " + n(10 + id) + ", \"" + date + "\", \"DEALU\", \"7\", \""
                   + grupa + "\", \"" + cod + "\", \"POP ION\", \"" + tipf + "\", \"X\", \"" + collector + "\", "
                   + n(a.restanta) + ", " + n(a.majorest) + ", " + n(a.depozit) + ", " + n(a.curent) + ", " + n(a.major)
                   + ", " + n(a.reducere) + ", " + n(total) + ", \"" + tip + "\")");
    }

    ListContext context() { return {dataDir(), appDir(), &ui}; }
    std::filesystem::path out(const char *name) const { return dir.path() / name; }
    std::string xlrd(const std::filesystem::path &file, const std::string &checks)
    {
        return testing::xlrdCheck(file, std::string(kHelpers) + checks);
    }
};

// The day's documents sum to more than 999,999 lei: no list may lose that.
TEST_F(CentralizersTest, CollectionListsTotals)
{
    const auto c = context();
    const auto from = day("10.05.2013"), to = day("10.05.2013");

    // Receipts and payment orders only, one row per document.
    auto t = receiptList(c, from, to, {"ADMIN", Grade::Admin, {}}, out("listac.xls"));
    EXPECT_EQ(t.totals.back().second, 1100425);
    EXPECT_EQ(xlrd(t.file, "expect('Total', 'TOTAL', 1100425)\ncheck(find('LISTA CHITANTELOR ELIBERATE'), '')"), "");
    // A cashier sees his own whatever collector is chosen.
    t = receiptList(c, from, to, {"ION", Grade::Casier, std::string("ANA")}, out("listac-ion.xls"));
    EXPECT_EQ(xlrd(t.file, "expect('Total', 'TOTAL', 1100040)"), "");

    t = collectorTotals(c, from, to, out("bordcen.xls"));
    EXPECT_EQ(xlrd(t.file, R"(
r, col = find('TOTAL GENERAL')
check(v(r, col + 1) == 1100425, 'general %r' % v(r, col + 1))
groups = [v(k, col + 1) for k in range(r) if v(k, col) == 'TOTAL']
check(groups == [50, 335, 1100040], 'groups %r' % groups)
check(v(find('Juridica')[0], 0) == 'Impozit pe cladiri', 'legal person row')
)"), "");

    // Per account; the transfer only when asked for.
    t = accountTotals(c, from, to, false, out("centot.xls"));
    EXPECT_EQ(xlrd(t.file, "expect('TOTAL', 'TOTAL', 1100425)\nexpect('Restante', 'TOTAL', 100)\nexpect('Curent', 'TOTAL', 1100330)"), "");
    t = accountTotals(c, from, to, true, out("centot-v.xls"));
    EXPECT_EQ(xlrd(t.file, "expect('TOTAL', 'TOTAL', 1100525)\nexpect('Restante', 'TOTAL', 170)"), "");

    // Arrears of every kind, each document named by its own word.
    t = arrearsCollected(c, from, to, out("incram.xls"));
    EXPECT_EQ(xlrd(t.file, R"(
expect('Ramasita', 'TOTAL', 185)
expect('Majorari', 'TOTAL', 20)
hr, hc = find('Document')
words = sorted(v(r, hc) for r in range(hr + 2, sh.nrows) if v(r, hc))
check(words == ['Chitanta', 'Nota contab.', 'Virament'], 'words %r' % words)
)"), "");
}

// The documents' summaries: every column's body sums to its "Totaluri :" cell, the general
// column to the documents' totals, and the row of a document to its own total.
const char *const kSummaryChecks = R"(
tr, _ = find('Totaluri :')
gr, gc = find('general')
first = gr + 3
for c in range(3, sh.ncols):
    body = sum(v(r, c) for r in range(first, tr) if isinstance(v(r, c), float))
    check(body == v(tr, c), 'column %d: rows %r, total %r' % (c, body, v(tr, c)))
def heads(caption):
    return [c for c in range(3, gc) if v(gr + 2, c) == caption]
def cell(caption, account, row=None):
    for c in heads(caption):
        start = c
        while start > 3 and v(gr + 1, start) == '':
            start -= 1
        if v(gr + 1, start) == account:
            return v(tr if row is None else row, c)
    raise Exception('no %s under %s' % (caption, account))
)";

TEST_F(CentralizersTest, DocumentSummaries)
{
    addCode("Impozit pe cladiri", "07.02.01", "07.02.02");
    addCode("Amenzi", "35.02.50", "35.02.51", "T");
    // Two accounting notes of ANA and one of ION.
    document(8, "10.05.2013", "ANA", "N", "Impozit pe cladiri", "07.02.01", "F", {.restanta = 40, .majorest = 4, .curent = 10, .major = 1});
    document(9, "10.05.2013", "ION", "N", "Amenzi", "35.02.50", "F", {.curent = 25});
    const auto c = context();
    const auto from = day("10.05.2013"), to = day("10.05.2013");
    const auto total = [](const ListTotals &t, const std::string &name) {
        for (const auto &[n, v] : t.totals)
            if (n == name)
                return v;
        return int64_t(-1);
    };

    // By claim: receipts, payment orders and transfers; a tax group's six columns.
    auto t = claimSummary(c, from, to, {"ADMIN", Grade::Admin, {}}, out("bord.xls"));
    EXPECT_EQ(total(t, "TOTAL general"), 1100525);
    EXPECT_EQ(total(t, "Documente"), 5);
    EXPECT_EQ(total(t, "Impozit pe cladiri / persoane fizice / 07.02.01 / Ram."), 170);
    EXPECT_EQ(total(t, "Impozit pe cladiri / persoane fizice / 07.02.01 / Curent"), 270);
    EXPECT_EQ(total(t, "Amenzi / persoane fizice / 35.02.50 / F.Debit"), 50);
    EXPECT_EQ(xlrd(t.file, std::string(kSummaryChecks) + R"(
check(v(tr, gc) == 1100525, 'general %r' % v(tr, gc))
check(find('CENTRALIZATOR DE INCASARI SI PLATI'), '')
check(cell('Total', '07.02.02') == 1100040, 'legal persons')
r, _ = find('AB 13 /10.05.2013')
check(v(r, gc) == -60, 'payment order row %r' % v(r, gc))
)"), "");
    // A cashier gets his own documents whatever is chosen.
    t = claimSummary(c, from, to, {"ANA", Grade::Casier, std::string("ION")}, out("bord-ana.xls"));
    EXPECT_EQ(total(t, "TOTAL general"), 385);
    EXPECT_EQ(xlrd(t.file, std::string(kSummaryChecks) + "check(v(tr, gc) == 385, 'general')"), "");

    // By account, in the order of the codes; the transfer only when asked for.
    t = accountSummary(c, from, to, {"ADMIN", Grade::Admin, {}}, false, out("centrz.xls"));
    EXPECT_EQ(total(t, "TOTAL general"), 1100425);
    EXPECT_EQ(total(t, "Cont / 07.02.01 / Ram."), 120); // arrears with their increases
    EXPECT_EQ(total(t, "Cont / 07.02.01 / Total."), 335);
    EXPECT_EQ(xlrd(t.file, std::string(kSummaryChecks) + R"(
check(v(tr, gc) == 1100425, 'general %r' % v(tr, gc))
accounts = [v(gr + 1, c) for c in range(3, gc) if v(gr + 1, c)]
check(accounts == ['07.02.01', '07.02.02', '35.02.50'], 'accounts %r' % accounts)
check(cell('F.Debit', '35.02.50') == 50, 'fine')
)"), "");
    t = accountSummary(c, from, to, {"ADMIN", Grade::Admin, {}}, true, out("centrz-v.xls"));
    EXPECT_EQ(total(t, "TOTAL general"), 1100525);
    EXPECT_EQ(total(t, "Cont / 07.02.01 / Ram."), 190);

    // The accounting notes: increases carried and current together.
    t = compensationSummary(c, from, to, {"ADMIN", Grade::Admin, {}}, out("compensari.xls"));
    EXPECT_EQ(total(t, "TOTAL general"), 80);
    EXPECT_EQ(total(t, "Impozit pe cladiri / persoane fizice / 07.02.01 / Major."), 5);
    EXPECT_EQ(total(t, "Impozit pe cladiri / persoane fizice / 07.02.01 / Ram."), 55);
    EXPECT_EQ(xlrd(t.file, std::string(kSummaryChecks) + R"(
check(find('CENTRALIZATOR COMPENSARI'), '')
check(find('Nr.O.P.'), '')
check(v(tr, gc) == 80, 'general %r' % v(tr, gc))
)"), "");
    t = compensationSummary(c, from, to, {"ION", Grade::Casier, {}}, out("compensari-ion.xls"));
    EXPECT_EQ(total(t, "TOTAL general"), 25);
}

TEST_F(CentralizersTest, CashBookAndPayments)
{
    const auto c = context();
    const auto t = cashBookSheet(c, day("10.05.2013"), std::nullopt, out("regcasa.xls"));
    EXPECT_EQ(xlrd(t.file, R"(
expect('Incasari', 'TOTAL', 1100425)
expect('Plati', 'TOTAL', 230)
r, col = find('Sold initial')
check(v(r, col + 2) == 7, 'brought forward %r' % v(r, col + 2))
r, col = find('Sold final')
check(v(r, col + 2) == 1100202, 'carried %r' % v(r, col + 2))
check(find('la data de 10.05.2013'), '')
)"), "");
    // Two days on one page: nothing brought forward, each line with its day.
    const auto period = cashBookSheet(c, day("09.05.2013"), day("10.05.2013"), std::nullopt, out("regcasa2.xls"));
    EXPECT_EQ(xlrd(period.file, R"(
expect('Incasari', 'TOTAL', 1100432)
expect('Plati', 'TOTAL', 230)
r, col = find('Sold initial')
check(v(r, col + 2) == 0, 'brought forward %r' % v(r, col + 2))
r, col = find('Sold final')
check(v(r, col + 2) == 1100202, 'carried %r' % v(r, col + 2))
check(find('in perioada 09.05.2013 - 10.05.2013'), '')
check(find('09.05.2013 Centralizator zilnic'), '')
)"), "");

    struct Case {
        const char *what;
        CollectorScope scope;
        int64_t total;
    };
    const Case cases[] = {
        {"everybody", {"ADMIN", Grade::Admin, {}}, 230},
        {"the chosen collector", {"ADMIN", Grade::OperatorDeRol, std::string("ION")}, 30},
        {"a cashier, nobody chosen", {"ANA", Grade::Casier, {}}, 200},
        {"a cashier, a colleague chosen", {"ANA", Grade::Casier, std::string("ION")}, 200},
    };
    for (const auto &k : cases) {
        const auto p = paymentsList(c, day("01.05.2013"), day("31.05.2013"), k.scope, out("plati.xls"));
        EXPECT_EQ(p.totals.back().second, k.total) << k.what;
        EXPECT_EQ(xlrd(p.file, "expect('Suma', 'TOTAL', " + std::to_string(k.total) + ")"), "") << k.what;
    }
    EXPECT_FALSE(checkPeriod(ui, day("02.05.2013"), day("01.05.2013")));
    EXPECT_EQ(ui.fieldProblems.back().second, "Perioada incorecta!");
}

} // namespace
} // namespace kadrela::collections
