// The document commands run as a program: templates, notices, confirmations, the
// garnishment address and the patrimony XML on an initialised data folder.

#include "file_bytes.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kadrela::testing {
namespace {

class DocumentCommandsTest : public ::testing::Test {
protected:
    TempDir dir;
    // The path is wrapped in single quotes so that the shell keeps a folder name containing spaces
    // as one argument after --home.
    std::string home() const { return "--home '" + dir.path().string() + "'"; }
    // Produces a path such as \"<dir>/Data/Gospodar.dbf\" with escaped double quotes, so that it
    // survives inside the double-quoted sql argument and reaches the SQL statement as a quoted
    // table name.
    std::string table(const char *file) const { return "\\\"" + (dir / "Data" / file).string() + "\\\""; }

    // The statement is wrapped in double quotes, which is why every quote inside it has to be
    // written as \\\".
    CliRun sql(const std::string &statement) { return runCli(dir, "sql \"" + statement + "\""); }

    void SetUp() override
    {
        // Every test needs the Data folder that init creates, so SetUp stops the test if init
        // fails.
        ASSERT_EQ(runCli(dir, home() + " init").exitCode, 0);
        // One household: id 1 in Bran, roll 12, named POP ANA. The notice and garnishment tests
        // look for these values.
        ASSERT_EQ(sql("INSERT INTO " + table("Gospodar.dbf")
                      + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX, SCAUTO) VALUES (1, \\\"Bran\\\", \\\"12\\\","
                        " \\\"POP ANA\\\", \\\"2800101080011\\\", \\\"nr. 5\\\", \\\"FIZICA\\\", \\\"NU\\\", \\\"NU\\\")")
                      .exitCode,
                  0);
        // One balance row for household 1. The notices test expects the totals of this row to
        // print as 270.
        ASSERT_EQ(sql("INSERT INTO " + table("SoldCalc.dbf")
                      + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, DATOR, MAJOR) VALUES (1, 1, \\\"Bran\\\","
                        " \\\"12\\\", \\\"Impozit pe cladiri\\\", 200, 150, 20, 100, 10)")
                      .exitCode,
                  0);
    }
};

TEST_F(DocumentCommandsTest, StartUpWroteTheSummonsTemplateAndRtfFills)
{
    EXPECT_TRUE(std::filesystem::exists(dir / "Data" / "Titlu.rtf"));
    // The CFISCAL default template is written to cert.rtf, and it must still contain its [Cap2B]
    // placeholder.
    const CliRun def = runCli(dir, "rtf default CFISCAL cert.rtf");
    EXPECT_EQ(def.exitCode, 0) << def.err;
    EXPECT_NE(readFile(dir / "cert.rtf").find("[Cap2B]"), std::string::npos);
    // A default name that is not known is a usage error, which exits with 2, not a run failure.
    EXPECT_EQ(runCli(dir, "rtf default NIMIC x.rtf").exitCode, 2);

    // A minimal template with CRLF line ends. It has one placeholder to replace, [A], and one to
    // repeat, [L].
    writeFile(dir / "m.rtf", "{\\rtf1\r\n\\pard [A]: [L]\\par\r\n}\r\n");
    // --set replaces [A] with "x{y}". The braces come out as parentheses, so the value cannot open
    // or close an RTF group. --repeat copies the paragraph holding [L] once for each value, here 1
    // and then 2.
    const CliRun fill = runCli(dir, "rtf fill m.rtf o.rtf --set '[A]=x{y}' --repeat '[L]=1,2'");
    EXPECT_EQ(fill.exitCode, 0) << fill.err;
    EXPECT_EQ(readFile(dir / "o.rtf"), "{\\rtf1\r\n\\pard x(y): 1\\par\r\n\\pard x(y): 2\\par\r\n}\r\n");
    // A key given without its brackets is refused as a usage error.
    EXPECT_EQ(runCli(dir, "rtf fill m.rtf o.rtf --set A=1").exitCode, 2);

    // The output never overwrites its own template, however it is named.
    for (const char *out : {"m.rtf", "./m.rtf", "sub/../m.rtf"}) {
        // The sub folder has to exist so that sub/../m.rtf resolves back to the template.
        std::filesystem::create_directories(dir / "sub");
        const CliRun same = runCli(dir, std::string("rtf fill m.rtf ") + out + " --set '[A]=x'");
        EXPECT_EQ(same.exitCode, 2) << out;
        EXPECT_NE(same.err.find("is the template itself"), std::string::npos) << same.err;
        EXPECT_EQ(readFile(dir / "m.rtf"), "{\\rtf1\r\n\\pard [A]: [L]\\par\r\n}\r\n");
    }
    // A template that is not RTF or has unbalanced braces is refused, naming it; nothing written.
    for (const char *bytes : {"[A] text\r\n", "{\\rtf1\r\n\\pard [A]\\par\r\n"}) {
        // The first set of bytes has no {\rtf header. The second has an opening brace with no
        // closing brace.
        writeFile(dir / "rau.rtf", bytes);
        const CliRun bad = runCli(dir, "rtf fill rau.rtf r.rtf --set '[A]=x'");
        // A bad template fails the run with exit 1, which is distinct from the usage error code 2.
        EXPECT_EQ(bad.exitCode, 1) << bytes;
        EXPECT_NE(bad.err.find("rau.rtf"), std::string::npos) << bad.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "r.rtf"));
    }
    // The defaults of the notice, the confirmation and the garnishment address, by name
    // (each replacing the one before: --answer DA).
    for (const char *name : {"INSTIINTARE", "CONFIRMARE", "AIP", "AFERENT"})
        EXPECT_EQ(runCli(dir, std::string("rtf default ") + name + " d.rtf --answer DA").exitCode, 0) << name;
}

TEST_F(DocumentCommandsTest, NoticesPrintTheirFileAndNumbers)
{
    // A new data folder prints from the default template.
    for (const char *file : {"Instiintare.rtf", "ConfirmareD.rtf", "AIP.rtf", "Aferent.rtf"})
        EXPECT_TRUE(std::filesystem::exists(dir / "Data" / file)) << file;
    // The default notice template yields exactly one notice, because Bran holds only household 1.
    const CliRun first = runCli(dir, home() + " notices --locality Bran --date 15.05.2013");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("notices: 1\n"), std::string::npos) << first.out;

    // This template prints only the registration number, the roll and the two totals, so the
    // output can be compared exactly.
    writeFile(dir / "Data" / "Instiintare.rtf", "{\\rtf1\r\n\\pard [Nr] [ROL] [TOTAL1] [Total]\\par\r\n}\r\n");
    // Rolls 5 to 40 include roll 12. --number 7 is the first registration number handed out.
    const CliRun run = runCli(dir, home() + " notices --locality Bran --from 5 --to 40 --date 15.05.2013 --number 7"
                                            " --registration-date 02.05.2013");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output is Instiintare0.rtf in the test folder, not in Data.
    const std::string file = (dir / "Instiintare0.rtf").string();
    EXPECT_NE(run.out.find("opened: " + file), std::string::npos);
    // With a single notice, the range of numbers runs from 7 to 7.
    EXPECT_NE(run.out.find("notices: 1\nnumbers: 7-7\n"), std::string::npos) << run.out;
    // The values are [Nr]=7, [ROL]=12, and 270 for both totals, taken from the balance row.
    EXPECT_NE(readFile(file).find("\\pard 7 12 270 270\\par"), std::string::npos);
    // A range whose start is above its end fails with exit 1.
    EXPECT_EQ(runCli(dir, home() + " notices --locality Bran --from 9 --to 3").exitCode, 1);
    // Roll 1 alone is an interval: Bran has roll 12 only.
    EXPECT_EQ(runCli(dir, home() + " notices --locality Bran --from 1 --to 1").exitCode, 1);
    // The registration number within its field: ten digits, never negative.
    for (const char *number : {"9223372036854775807", "10000000000", "-1"}) {
        // Three values are refused: the largest 64-bit value, eleven digits, and a negative
        // number. Each gets the same message.
        const CliRun big = runCli(dir, home() + " notices --locality Bran --number " + number);
        EXPECT_EQ(big.exitCode, 1) << number;
        EXPECT_NE(big.err.find("Numar de inregistrare incorect!"), std::string::npos) << big.err;
    }
    // 9999999999 has ten digits, so it is the largest number accepted.
    const CliRun largest = runCli(dir, home() + " notices --locality Bran --date 15.05.2013 --number 9999999999");
    EXPECT_NE(largest.out.find("numbers: 9999999999-9999999999\n"), std::string::npos) << largest.out << largest.err;
    // --from given without --locality is a usage error.
    EXPECT_EQ(runCli(dir, home() + " notices --from 1").exitCode, 2);
}

TEST_F(DocumentCommandsTest, ConfirmationsAddDeleteAndNumber)
{
    // The same add command is run three times. The last run appends an option to it.
    const std::string add = home() + " confirm add --household 1 --amount 150 --borderou 77 --borderou-date 01.04.2013"
                                     " --code Salubritate --recipient 'Politia Rasnov' --address 501"
                                     " --address-date 02.04.2013 --date 10.04.2013";
    // This sets the next confirmation number to 41.
    ASSERT_EQ(runCli(dir, home() + " confirm number 41").exitCode, 0);
    const CliRun first = runCli(dir, add);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("NRCONF: 41"), std::string::npos);
    const CliRun list = runCli(dir, home() + " confirm list --name POP");
    // A name fragment filters the list. The number, date and amount appear as tab-separated
    // fields.
    EXPECT_NE(list.out.find("\t41\t10.04.2013\t150\t"), std::string::npos) << list.out;
    // Deleting asks; without an answer nothing goes.
    EXPECT_EQ(runCli(dir, home() + " confirm delete 1").exitCode, 1);
    EXPECT_EQ(runCli(dir, home() + " confirm delete 1 --answer DA").exitCode, 0);
    const CliRun second = runCli(dir, add);
    // The counter keeps going at 42 after the delete; 41 is not handed out again.
    EXPECT_NE(second.out.find("NRCONF: 42"), std::string::npos);
    // A 33-character recipient locality does not fit its field, so the add is refused.
    const CliRun wide = runCli(dir, add + " --recipient-locality '" + std::string(33, 'L') + "'");
    EXPECT_EQ(wide.exitCode, 1);
    // The next number is still 43, so the refused add did not use up a number.
    EXPECT_EQ(runCli(dir, home() + " confirm number").out, "43\n");
}

TEST_F(DocumentCommandsTest, GarnishmentAndPatrimonyXml)
{
    // The AIP template is reduced to [DL] and [NUMEP] so that the filled text can be checked
    // directly.
    writeFile(dir / "Data" / "AIP.rtf", "{\\rtf1\r\n\\pard [DL] [NUMEP]\\par\r\n}\r\n");
    const CliRun g = runCli(dir, home() + " garnishment --household 1 --kind aip");
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(readFile(dir / "Cert0.rtf").find("doamna POP ANA"), std::string::npos);
    // The annex from the default that start-up wrote; refused when its template is not RTF.
    const CliRun annex = runCli(dir, home() + " garnishment --household 1 --kind aferent");
    EXPECT_EQ(annex.exitCode, 0) << annex.err;
    // The annex is written to the same Cert0.rtf name as the AIP document.
    EXPECT_NE(annex.out.find("opened: " + (dir / "Cert0.rtf").string()), std::string::npos) << annex.out;
    // This template has no {\rtf header.
    writeFile(dir / "Data" / "Aferent.rtf", "ANEXA [NUMEP]\r\n");
    const CliRun broken = runCli(dir, home() + " garnishment --household 1 --kind aferent");
    EXPECT_EQ(broken.exitCode, 1);
    // The message names the template by its full path under Data.
    EXPECT_NE(broken.err.find((dir / "Data" / "Aferent.rtf").string() + " nu este un document RTF"), std::string::npos)
        << broken.err;

    // No fiscal code of the town hall yet.
    EXPECT_EQ(runCli(dir, home() + " patrimony-xml a.xml --declarant-name A --declarant-firstname B"
                                   " --declarant-function C").exitCode,
              1);
    // This sets the town hall's fiscal code, which the earlier call lacked.
    ASSERT_EQ(sql("UPDATE " + table("Ini.dbf") + " SET VALOARE=\\\"4384120\\\" WHERE NUME=\\\"CUILab\\\"").exitCode, 0);
    // AUTO3=2 for household 1 is what shows up as "vehicles: 2".
    ASSERT_EQ(sql("INSERT INTO " + table("Pag5.dbf") + " (IDGOS, AUTO3) VALUES (1, 2)").exitCode, 0);
    // The ampersand in the declarant name has to be escaped in the XML.
    const CliRun x = runCli(dir, home() + " patrimony-xml a.xml --declarant-name 'Ion & Co' --declarant-firstname B"
                                          " --declarant-function C --date 05.03.2013");
    ASSERT_EQ(x.exitCode, 0) << x.err;
    EXPECT_NE(x.out.find("vehicles: 2"), std::string::npos);
    // xmllint --noout exits with 0 only when a.xml is well-formed, and std::system returns that
    // status.
    EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "a.xml").string() + "'").c_str()), 0);
    // The declarant is remembered.
    ASSERT_EQ(runCli(dir, home() + " patrimony-xml b.xml").exitCode, 0);
    // No declarant options are given this time, so the stored name is used, escaped as &amp;.
    EXPECT_NE(readFile(dir / "b.xml").find("nume_declar=\"Ion &amp; Co\""), std::string::npos);
}

} // namespace
} // namespace kadrela::testing
