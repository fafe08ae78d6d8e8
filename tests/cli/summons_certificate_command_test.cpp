// kadrela-cli summons and certificate run as a program on an initialised data folder: a
// summons issued, confirmed, blocking the next, cancelled, listed and printed again; the
// fiscal certificate's numbers; each with its journal rows and its refusals.

#include "file_bytes.h"
#include "rtf_text.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using kadrela::testing::CliRun;
using kadrela::testing::runCli;
using kadrela::testing::unrtfText;

// The path after "prefix" on its line of the output.
std::string pathAfter(const std::string &out, const std::string &prefix)
{
    const auto at = out.find(prefix);
    if (at == std::string::npos)
        return {};
    const auto start = at + prefix.size();
    return out.substr(start, out.find('\n', start) - start);
}

class SummonsCertificateCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(cli("init").exitCode, 0);
        // A building tax of 100 unpaid with 50 of arrears, a fine of 30 less 10 of reduction;
        // and a company.
        sql("INSERT INTO \"" + data() + "/Gospodar.dbf\" (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
            " (7, \"DEALU\", \"12\", \"POP ION\", \"1800101080011\", \"Str. Mare 3\", \"FIZICA\", \"NU\"),"
            " (8, \"DEALU\", \"13\", \"SC LEMN SRL\", \"\", \"\", \"JURIDICA\", \"NU\")");
        sql("INSERT INTO \"" + data() + "/SoldCalc.dbf\" (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, DATOR, TIP)"
            " VALUES (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 100, 100, 50, \"I\")");
        sql("INSERT INTO \"" + data() + "/Datorii.dbf\" (IDDAT, IDGOS, DINDATA, SATUL, GRUPA, DENUM, DOCJUS, SUMA, REST,"
            " REDUC, TIP) VALUES (41, 7, \"10.02.2013\", \"DEALU\", \"Amenzi\", \"Amenda\", \"PV 7\", 30, 0, 10, \"T\")");
    }

    std::string data() const { return (dir / "Data").string(); }
    CliRun cli(const std::string &args) { return runCli(dir, "--home '" + dir.path().string() + "' " + args); }
    void sql(const std::string &statement)
    {
        ASSERT_EQ(cli("sql " + kadrela::testing::shellQuoted(statement)).exitCode, 0) << statement;
    }
    std::string count(const std::string &file, const std::string &where)
    {
        return cli("sql " + kadrela::testing::shellQuoted("SELECT COUNT(*) AS N FROM \"" + data() + "/" + file
                                                         + "\" WHERE " + where))
            .out;
    }

    kadrela::testing::TempDir dir;
};

TEST_F(SummonsCertificateCommandTest, SummonsIssueConfirmBlockCancelListPrint)
{
    CliRun run = cli("--today 15.11.2013 summons issue --household 7");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The arrears with 20% of increases, both halves overdue with theirs, the fine net of
    // its reduction.
    EXPECT_NE(run.out.find("Impozit pe cladiri\t\t31.12.2012\t50\t0\t10\t60\n"
                           "Impozit pe cladiri\t\t31.03.2013\t0\t50\t8\t58\n"
                           "Impozit pe cladiri\t\t30.09.2013\t0\t50\t2\t52\n"
                           "Amenzi\tPV 7\t10.02.2013\t0\t20\t0\t20\n"
                           "TOTAL :\t190 lei.\n"),
              std::string::npos)
        << run.out;
    const std::string idsom = pathAfter(run.out, "IDSOM: ");
    ASSERT_FALSE(idsom.empty()) << run.out;
    const std::string document = pathAfter(run.out, "opened: ");
    ASSERT_FALSE(document.empty()) << run.out;
    const std::string text = unrtfText(document);
    for (const char *expected : {"TITLU EXECUTORIU", "POP ION", "Amenzi PV 7", "190"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    // Confirmed two days after the issue at the earliest; then it blocks a new summons.
    run = cli("summons confirm " + idsom + " --date 16.11.2013 --kind POSTA");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Data Confirmarii ese incorecta!"), std::string::npos) << run.err;
    run = cli("summons confirm " + idsom + " --date 17.11.2013 --kind INTERNET");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = cli("--today 20.11.2013 summons issue --household 7 --no-print");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("La acest ROL mai este Somatia " + idsom + " / 15.11.2013 nesolutionata!"),
              std::string::npos)
        << run.err;

    // The reason fits OBS (32 characters) or is refused.
    run = cli("summons cancel " + idsom + " --reason " + std::string(33, 'x'));
    EXPECT_EQ(run.exitCode, 1);
    run = cli("summons cancel " + idsom + " --reason 'Achitat  la   casierie'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = cli("summons list");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(idsom + "\t" + idsom + "\t15.11.2013\t190\tDA\tAchitat la casierie\t17.11.2013\tINTERNET\t"
                           "POP ION\t12\t1800101080011\tDEALU"),
              std::string::npos)
        << run.out;
    // Cancelled, the household can be summoned again; the old one prints again.
    run = cli("--today 20.11.2013 summons issue --household 7 --no-print");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = cli("summons print " + idsom);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("opened: "), std::string::npos) << run.out;
    EXPECT_EQ(cli("summons print 999").exitCode, 1);

    // Issue, confirmation, cancellation and the second issue, each in the journal.
    EXPECT_EQ(count("Jurnal.dbf", "SERIA=\"SOMATIE\""), "N\n4\n");
    // Nothing overdue for the company.
    run = cli("--today 20.11.2013 summons issue --household 8");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Nu exista restante la acest ROL!"), std::string::npos) << run.err;
}

TEST_F(SummonsCertificateCommandTest, CertificateNumbersAndRefusals)
{
    CliRun run = cli("--today 15.11.2013 certificate --household 7 --purpose 'dezbatere  succesiune'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("number: 1\n"), std::string::npos) << run.out;
    const std::string document = pathAfter(run.out, "document: ");
    ASSERT_FALSE(document.empty()) << run.out;
    const std::string text = unrtfText(document);
    for (const char *expected : {"CERTIFICAT FISCAL", "domnul", "POP ION", "dezbatere succesiune", "Impozit pe cladiri"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    run = cli("--today 15.11.2013 certificate --household 7");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("number: 2\n"), std::string::npos) << run.out;
    EXPECT_FALSE(pathAfter(run.out, "document: ").empty()) << run.out;

    // A company is refused and uses no number; a register folder without its tables too.
    run = cli("certificate --household 8");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Contribuabilul trebuie sa fie Persoana Fizica!"), std::string::npos) << run.err;
    run = cli("certificate --household 7 --ra '" + dir.path().string() + "'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("Baza de date Registru Agricol nedisponibila!"), std::string::npos) << run.err;
    // A register folder with Cap2B.dbf but without Volume.dbf fails while it is read, and a
    // stamp duty outside its field is refused: neither uses a number, writes a journal row
    // or leaves a document behind.
    std::filesystem::create_directories(dir / "RA");
    sql("CREATE TABLE \"" + (dir / "RA" / "Cap2B.dbf").string() + "\" (IDID DECIMAL(10,0), ANUL DECIMAL(4,0))");
    for (const std::string &args : {"--ra '" + (dir / "RA").string() + "'", std::string("--stamp-duty -5"),
                                     std::string("--stamp-duty 99999999999")}) {
        run = cli("--today 15.11.2013 certificate --household 7 " + args);
        EXPECT_NE(run.exitCode, 0) << args;
        EXPECT_EQ(run.out.find("number:"), std::string::npos) << args << run.out;
        if (args.rfind("--stamp-duty", 0) == 0) {
            EXPECT_NE(run.err.find("Taxa de timbru incorecta!"), std::string::npos) << run.err;
        }
    }
    EXPECT_EQ(count("Jurnal.dbf", "SERIA=\"CF\""), "N\n2\n");
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        if (entry.path().filename().string().rfind("Cert", 0) == 0) { // the second certificate, whole
            EXPECT_EQ(kadrela::testing::readFile(entry.path()).substr(entry.file_size() - 3), "}\r\n") << entry.path();
        }
    }
    run = cli("--today 15.11.2013 certificate --household 7");
    EXPECT_NE(run.out.find("number: 3\n"), std::string::npos) << run.out;
    EXPECT_NE(unrtfText(pathAfter(run.out, "document: ")).find("Taxa de timbru de 0 lei"), std::string::npos);
}

} // namespace
