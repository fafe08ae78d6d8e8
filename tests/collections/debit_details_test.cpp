// The debit details of a household: claims with an amount, debit changes, arrears per group.

#include "collections/debit_details.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

namespace kadrela::collections {
namespace {

using DebitDetailsTest = testing::DeskFixture;

TEST_F(DebitDetailsTest, ClaimsDebitsAndArrearsInOrder)
{
    addGroup({.suma = 200, .rest = 150, .dator = 100, .depoz = 30});
    addGroup({.grupa = "Impozit pe teren intravilan", .suma = 100, .rest = 0});
    addClaimRow("Amenzi", 300, 20);
    addClaimRow("Amenzi", 0, 0, 0, "PV 13"); // nothing left on it: not listed
    addDebitRow("Impozit pe cladiri", "Cumparare", 80, "01.03.2013");
    db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, ROL) VALUES (8, \"8\")");
    addGroup({.suma = 5, .dator = 9}, 8); // another household

    const auto rows = debitDetails(dataDir(), kIdgos, 2013);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].grupa, "Amenzi");
    EXPECT_EQ(rows[0].suma2, 300);
    EXPECT_EQ(rows[0].restini, 20);
    EXPECT_EQ(rows[0].cant, 1.0) << "a quantity of 0 shows as 1";
    // The debit change (DENUM empty) before the arrears line of the same group.
    EXPECT_EQ(rows[1].grupa, "Impozit pe cladiri");
    EXPECT_EQ(rows[1].suma2, 80);
    EXPECT_EQ(rows[1].um, "-");
    EXPECT_EQ(rows[2].denum, "*** Lista Ramasite");
    EXPECT_EQ(rows[2].restini, 70);
    EXPECT_EQ(rows[2].dindata.toString(), "01.01.2013");
}

} // namespace
} // namespace kadrela::collections
