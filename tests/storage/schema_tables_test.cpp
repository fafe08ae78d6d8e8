/*
 * Checks the table definitions that permanentTables lists: their order, lookup by file name, the
 * dBase limits each table must fit, the field lists of the widest tables, and the CREATE TABLE
 * text built from a definition. Most checks go through fieldDeclaration, which renders one field
 * as "NAME TYPE" text such as "L1A DECIMAL(8,4)". These tests therefore pin the definitions and
 * that rendering together. A changed width, order or name in a definition shows up here.
 */
#include "storage/schema.h"

#include <gtest/gtest.h>

#include <set>

using namespace kadrela::storage;

TEST(SchemaTables, CreationOrderStartsWithSettingsAndCodesAndEndsWithTheAuditJournal)
{
    std::vector<std::string> names;
    for (const auto &t : permanentTables())
        names.push_back(t.fileName);
    const std::vector<std::string> expected = {
        "Ini.dbf",      "CODCL.dbf",    "DefZone.DBF",   "Gospodar.dbf",  "Pag1.dbf",     "Pag2.dbf",
        "Pag4.dbf",     "Pag5.dbf",     "AutoDet.dbf",   "Pag6.dbf",      "Pag7.dbf",     "Pag8.dbf",
        "Datorii.dbf",  "SoldCalc.dbf", "Debit.dbf",     "Chitante.dbf",  "UndelDat.dbf", "UndelSold.dbf",
        "UndelDebit.dbf", "ChitAnul.dbf", "RegCasa.dbf", "CONFIRM.dbf",   "Somatii.dbf",  "SomDet.dbf",
        "Jurnal.dbf",
    };
    EXPECT_EQ(names, expected);
    // Lookup ignores case: both spellings give the same definition, and the stored fileName keeps
    // its own spelling; an unknown name gives nullptr.
    EXPECT_EQ(findTable("Confirm.dbf"), findTable("CONFIRM.dbf"));
    EXPECT_EQ(findTable("codcl.DBF")->fileName, "CODCL.dbf");
    EXPECT_EQ(findTable("Pag3.dbf"), nullptr);
}

TEST(SchemaTables, EveryTableFitsTheDbaseLimits)
{
    for (const auto &t : permanentTables()) {
        SCOPED_TRACE(t.fileName);
        std::set<std::string> seen;
        // Starts at 1 for the byte each dBase record keeps before its fields for the deletion
        // flag, then adds every field's stored width.
        int recordLength = 1;
        for (const auto &f : t.fields) {
            EXPECT_LE(f.name.size(), 10u) << f.name;
            EXPECT_TRUE(seen.insert(f.name).second) << f.name << " twice";
            // Only character, numeric and date fields are allowed.
            EXPECT_TRUE(f.type == 'C' || f.type == 'N' || f.type == 'D') << f.name;
            if (f.type == 'N') {
                // Decimals must stay below the length, which counts the whole stored number.
                EXPECT_LT(f.decimals, f.length) << f.name;
            }
            recordLength += storedWidth(f);
        }
        // The field count and total record length are held under these bounds for every table.
        EXPECT_LE(t.fields.size(), 128u);
        EXPECT_LT(recordLength, 4000);
    }
}

TEST(SchemaTables, FieldListsOfTheWideTables)
{
    // Renders the field at a zero-based index; the table must exist, since findTable's result is
    // dereferenced.
    const auto declarationAt = [](const char *table, size_t index) {
        return fieldDeclaration(findTable(table)->fields.at(index));
    };
    EXPECT_EQ(findTable("Pag1.dbf")->fields.size(), 56u);
    EXPECT_EQ(declarationAt("Pag1.dbf", 1), "L1A DECIMAL(8,4)");
    EXPECT_EQ(declarationAt("Pag1.dbf", 55), "L11E DECIMAL(8,4)");

    const TableDef &pag2 = *findTable("Pag2.dbf");
    ASSERT_EQ(pag2.fields.size(), 85u);
    EXPECT_EQ(declarationAt("Pag2.dbf", 1), "C1S DECIMAL(8,2)");
    // In Pag2 the character field C4R at index 20 is followed at once by the numeric V1, so an
    // inserted or moved field shifts these indexes.
    EXPECT_EQ(declarationAt("Pag2.dbf", 20), "C4R CHAR(3)");
    EXPECT_EQ(declarationAt("Pag2.dbf", 21), "V1 DECIMAL(8,0)");
    EXPECT_EQ(declarationAt("Pag2.dbf", 23), "DINV1 DATE");
    EXPECT_EQ(declarationAt("Pag2.dbf", 68), "NR12 DECIMAL(6,0)");
    EXPECT_EQ(declarationAt("Pag2.dbf", 69), "CAS DECIMAL(8,2)");
    EXPECT_EQ(declarationAt("Pag2.dbf", 78), "CAR2 CHAR(3)");
    EXPECT_EQ(declarationAt("Pag2.dbf", 84), "DINVA2 DATE");

    EXPECT_EQ(findTable("Pag4.dbf")->fields.size(), 46u);
    EXPECT_EQ(declarationAt("Pag4.dbf", 6), "AL1A DECIMAL(8,4)");
    EXPECT_EQ(declarationAt("Pag4.dbf", 7), "AL1B DECIMAL(8,4)");

    const TableDef &pag5 = *findTable("Pag5.dbf");
    ASSERT_EQ(pag5.fields.size(), 125u);
    EXPECT_EQ(pag5.fields[17].name, "ALTE");
    EXPECT_EQ(pag5.fields[34].name, "G1A");
    EXPECT_EQ(pag5.fields[49].name, "G1B");
    EXPECT_EQ(pag5.fields[64].name, "GC1A");
    EXPECT_EQ(pag5.fields[88].name, "GC1B");
    EXPECT_EQ(pag5.fields[124].name, "APA13");

    EXPECT_EQ(findTable("Pag8.dbf")->fields.size(), 20u);
    EXPECT_EQ(findTable("Debit.dbf")->fields.size(), 28u);
    EXPECT_EQ(declarationAt("Debit.dbf", 25), "VAL8 CHAR(10)");
}

TEST(SchemaTables, CancelledLinesAreReceiptLinesWithoutTheUndoLink)
{
    const TableDef &chitante = *findTable("Chitante.dbf");
    const TableDef &chitAnul = *findTable("ChitAnul.dbf");
    // ChitAnul has exactly one field fewer than Chitante, and IDANUL is that field. The loop walks
    // Chitante, skips IDANUL, and steps j through ChitAnul. Order as well as declarations must
    // therefore match.
    ASSERT_EQ(chitAnul.fields.size() + 1, chitante.fields.size());
    EXPECT_EQ(chitAnul.field("IDANUL"), nullptr);
    size_t j = 0;
    for (const auto &f : chitante.fields) {
        if (f.name == "IDANUL")
            continue;
        EXPECT_EQ(fieldDeclaration(f), fieldDeclaration(chitAnul.fields[j++]));
    }
}

TEST(SchemaTables, CreateStatementQuotesThePathAndListsTheFieldsInOrder)
{
    // The path is the folder joined with the table's own file name in double quotes, and the
    // fields follow in definition order.
    EXPECT_EQ(createTableStatement("/data", *findTable("DefZone.dbf")),
              "CREATE TABLE \"/data/DefZone.DBF\" (ID DECIMAL(10,0), LOCALIT CHAR(32), ZONA CHAR(1), RANG CHAR(3))");
    // A folder name with a double quote does not end the path early.
    EXPECT_EQ(createTableStatement("/a\"b", *findTable("Ini.dbf")),
              "CREATE TABLE \"/a\"\"b/Ini.dbf\" (FORMA CHAR(12), NUME CHAR(32), VALOARE CHAR(40))");
    // field() finds the field whatever the case of the name asked for.
    EXPECT_EQ(fieldDeclaration(*findTable("Somatii.dbf")->field("dindata")), "DINDATA DECIMAL(6,0)");
}
