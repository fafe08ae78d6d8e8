// The RTF filler: a small template filled byte for byte in both modes, the escaping of
// values, placeholder matching, repeated lines, output names and an outside RTF reader.

#include "file_bytes.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "documents/rtf_replace.h"
#include "storage/rtf_templates.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace kadrela::documents {
namespace {

using testing::readFile;
using testing::writeFile;
using storage::embeddedRtfTemplate;
using storage::writeEmbeddedRtfTemplate;
using storage::writeRtfTemplateIfMissing;

// Header lines, a body of five lines (one of them empty) and the closing brace.
const std::string NoticeTemplate = "{\\rtf1\\ansi\\ansicpg1250\\deff0\r\n"
                                   "{\\fonttbl{\\f0 Arial;}}\r\n"
                                   "\\viewkind4 \\pard\\plain Nume: [NUMEP]\\par\r\n"
                                   "[Taxe]\\par\r\n"
                                   "\r\n"
                                   "Total [Total] lei\\par\r\n"
                                   "}\r\n";

const std::string NoticeFile = "{\\rtf1\\ansi\\ansicpg1250\\deff0\r\n"
                               "{\\fonttbl{\\f0 Arial;}}\r\n"
                               "\\viewkind4\r\n"
                               "\\pard\\plain Nume: ION POP\\par\r\n"
                               "Impozit\\par\r\n"
                               "Taxa\\par\r\n"
                               "Total 5 lei\\par\r\n"
                               "\\par \\page\r\n"
                               "\\pard\\plain Nume: ..........\\par\r\n"
                               " - \\par\r\n"
                               "Total 0 lei\\par\r\n"
                               "}\r\n";

std::string lfOnly(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

class RtfReplaceTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    RtfReplace rtf;

    std::string fillTwoNotices(const std::string &templateText)
    {
        writeFile(dir / "Model.rtf", templateText);
        rtf.source = dir / "Model.rtf";
        rtf.destination = dir / "Out.rtf";
        EXPECT_TRUE(rtf.beginDocument());
        rtf.addPair("[NumeP]", "ION POP");
        rtf.addPair("[Taxe]", "Impozit");
        rtf.addPair("[Taxe]", "Taxa");
        rtf.addPair("[TOTAL]", "5");
        rtf.appendBody(1);
        rtf.appendPageBreak();
        rtf.addPair("[NUMEP]", "");
        rtf.addPair("[Taxe]", " - ");
        rtf.addPair("[Total]", "0");
        rtf.appendBody(1);
        rtf.endDocument();
        return readFile(rtf.destination);
    }

    // One body line filled with the given pairs.
    std::string fillLine(const std::string &line, const std::vector<std::pair<std::string, std::string>> &pairs)
    {
        writeFile(dir / "Line.rtf", "{\\rtf1\r\n\\pard\r\n" + line + "\r\n}\r\n");
        rtf.source = dir / "Line.rtf";
        rtf.destination = dir / "Line-out.rtf";
        EXPECT_TRUE(rtf.beginDocument());
        for (const auto &[p, v] : pairs)
            rtf.addPair(p, v);
        rtf.appendBody(1);
        const std::string out = readFile(rtf.destination);
        const std::string prefix = "{\\rtf1\r\n\\pard\r\n";
        EXPECT_EQ(out.substr(0, prefix.size()), prefix);
        return out.substr(prefix.size());
    }
};

TEST_F(RtfReplaceTest, TwoNoticesInOneFileByteForByte)
{
    EXPECT_EQ(fillTwoNotices(NoticeTemplate), NoticeFile);
}

TEST_F(RtfReplaceTest, TemplateWithLfLineEndsGivesTheSameFile)
{
    EXPECT_EQ(fillTwoNotices(lfOnly(NoticeTemplate)), NoticeFile);
}

TEST_F(RtfReplaceTest, ValuesAreEscapedIntoCodePageBytes)
{
    const struct {
        const char *value;
        std::string rtf;
    } cases[] = {
        {"{bloc} A", "(bloc) A"},
        {"C:\\date\\par", "C:\\\\date\\\\par"},
        {"\xC5\x9E" "ERBAN \xC5\xA2" "ARA", "\\'aaERBAN \\'deARA"},                 // Ş, Ţ
        {"\xC5\x9F\xC5\xA3\xC4\x83\xC3\xAE\xC3\xA2", "\xBA\xFE\xE3\xEE\xE2"},          // ş ţ ă î â
        {"\xC8\x99\xC8\x9B", "\xBA\xFE"},                                              // ș ț stored as ş ţ
        {"\xC4\x82\xC3\x8E\xC3\x82", "\xC3\xCE\xC2"},                                  // Ă Î Â
        {"rand 1\r\nrand 2\tx", "rand 1  rand 2 x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfReplace::escapeValue(c.value), c.rtf) << c.value;
}

TEST_F(RtfReplaceTest, PlaceholderMatching)
{
    const struct {
        std::string line;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string out;
    } cases[] = {
        // letter case ignored; [R1] never inside [R10]
        {"[comuna] [R10] [r1]\\par", {{"[COMUNA]", "Bran"}, {"[R1]", "a"}, {"[R10]", "b"}}, "Bran b a\\par\r\n"},
        // a value is never searched again, neither for a later placeholder nor for the same one
        {"[ADRESA] .C1.\\par", {{"[ADRESA]", "bl.C1.ap.5"}, {".C1.", "100"}}, "bl.C1.ap.5 100\\par\r\n"},
        {"[A] [A]\\par", {{"[A]", "x [A] y"}}, "x [A] y x [A] y\\par\r\n"},
        // unknown placeholders stay; placeholders the line lacks are ignored; empty gives dots
        {"[X] [Y]\\par", {{"[Z]", "1"}, {"[Y]", ""}}, "[X] ..........\\par\r\n"},
        // a repeated placeholder repeats its line, other placeholders filled in each copy
        {"[Nr]. [Taxe]\\par", {{"[Nr]", "7"}, {"[Taxe]", "a"}, {"[Taxe]", "b"}, {"[Taxe]", "c"}},
         "7. a\\par\r\n7. b\\par\r\n7. c\\par\r\n"},
        // two occurrences of a repeated placeholder on one line take successive values
        {"[D] | [D]\\par", {{"[D]", "1"}, {"[D]", "2"}}, "1 | 2\\par\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fillLine(c.line, c.pairs), c.out) << c.line;
}

TEST_F(RtfReplaceTest, TwoRepeatedPlaceholdersOnOneLineEnd)
{
    // One cursor serves all runs; such a line must still end.
    const std::string out = fillLine("[P] [Q]\\par", {{"[P]", "1"}, {"[P]", "2"}, {"[Q]", "a"}, {"[Q]", "b"}});
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 5);
}

TEST_F(RtfReplaceTest, EscapedBracesInTheTemplateAreNotGroups)
{
    // Without skipping "\}" the body ended at the second line and "[B]" was lost.
    writeFile(dir / "M.rtf", "{\\rtf1\r\n\\pard [A]\\par\r\nacolada \\} inchisa\\par\r\n[B]\\par\r\n}\r\n");
    rtf.source = dir / "M.rtf";
    rtf.destination = dir / "O.rtf";
    ASSERT_TRUE(rtf.beginDocument());
    rtf.addPair("[A]", "1");
    rtf.addPair("[B]", "2");
    rtf.appendBody(1);
    rtf.endDocument();
    EXPECT_EQ(readFile(rtf.destination), "{\\rtf1\r\n\\pard 1\\par\r\nacolada \\} inchisa\\par\r\n2\\par\r\n}\r\n");
}

TEST_F(RtfReplaceTest, WholeModeFillsFromTheMarkerOn)
{
    writeFile(dir / "T.rtf", "{\\rtf1\r\n\\pard [NR] inainte\\par\r\nJUDETUL [Judet] [NR]\\par\r\n"
                             "[R1] [R10] [Gol]\\par\r\n}\r\n");
    rtf.source = dir / "T.rtf";
    rtf.destination = dir / "W.rtf";
    rtf.addPair("[NR]", "12");
    rtf.addPair("[nr]", "13"); // a placeholder added again keeps its first value
    rtf.addPair("[JUDET]", "Brasov [R1]");
    rtf.addPair("[R1]", "a");
    rtf.addPair("[R10]", "b");
    rtf.addPair("[GOL]", "");
    rtf.fillWholeTemplate("JUDE");
    EXPECT_EQ(readFile(rtf.destination), "{\\rtf1\r\n\\pard [NR] inainte\\par\r\nJUDETUL Brasov [R1] 12\\par\r\n"
                                         "a b \\par\r\n}\r\n");
    EXPECT_EQ(rtf.pairCount(), 0u);
}

TEST_F(RtfReplaceTest, BeginDocumentRefusesMissingOrEmptyTemplates)
{
    rtf.destination = dir / "X.rtf";
    rtf.source = dir / "nu-exista.rtf";
    EXPECT_FALSE(rtf.beginDocument());
    writeFile(dir / "Gol.rtf", "");
    rtf.source = dir / "Gol.rtf";
    EXPECT_FALSE(rtf.beginDocument());
    EXPECT_FALSE(std::filesystem::exists(rtf.destination));
}

// Holds an fcntl lock on a file, as a word processor holding the document open does.
struct OpenDocument {
    int fd;
    explicit OpenDocument(const std::filesystem::path &p)
    {
        writeFile(p, "{\\rtf1 }");
        fd = ::open(p.c_str(), O_RDWR);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLK, &lock);
    }
    ~OpenDocument() { ::close(fd); }
};

TEST_F(RtfReplaceTest, OutputNamesSkipDocumentsStillOpen)
{
    std::vector<std::unique_ptr<OpenDocument>> open;
    for (int n = 0; n < 3; ++n)
        open.push_back(std::make_unique<OpenDocument>(dir / ("Instiintare" + std::to_string(n) + ".rtf")));
    writeFile(dir / "Instiintare3.rtf", "vechi"); // closed: deleted and reused
    ASSERT_TRUE(rtf.pickOutputName(dir / "Instiintare"));
    EXPECT_EQ(rtf.destination, dir / "Instiintare3.rtf");
    EXPECT_FALSE(std::filesystem::exists(dir / "Instiintare3.rtf"));
}

TEST_F(RtfReplaceTest, NoFreeOutputNameLeavesTheDestinationAlone)
{
    // LibreOffice's lock files mark all thousand names as open.
    for (int n = 0; n <= 999; ++n) {
        const std::string name = "Confirm" + std::to_string(n) + ".rtf";
        writeFile(dir / name, "x");
        writeFile(dir / (".~lock." + name + "#"), "x");
    }
    rtf.destination = dir / "inainte.rtf";
    EXPECT_FALSE(rtf.pickOutputName(dir / "Confirm"));
    EXPECT_EQ(rtf.destination, dir / "inainte.rtf");
}

TEST_F(RtfReplaceTest, OpenOutputAsksTheInteraction)
{
    testing::ScriptedInteraction ui;
    rtf.openOutput(ui);
    EXPECT_TRUE(ui.opened.empty());
    rtf.destination = dir / "Doc0.rtf";
    rtf.openOutput(ui);
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(ui.opened[0], dir / "Doc0.rtf");
}

std::string runUnrtf(const std::filesystem::path &file)
{
    const std::string command = "unrtf --text '" + file.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}

TEST_F(RtfReplaceTest, AnOutsideReaderSeesTheValuesOfTheDefaultSummons)
{
    writeEmbeddedRtfTemplate("TITLU", "MODEL", dir / "Titlu.rtf");
    rtf.source = dir / "Titlu.rtf";
    rtf.destination = dir / "SomTit0.rtf";
    rtf.addPair("[JUDET]", "Brasov");
    rtf.addPair("[NUMEP]", "POPESCU {ION} C:\\x");
    rtf.addPair("[No1]", "Impozit pe cladiri");
    rtf.addPair("[TT]", "1234");
    rtf.fillWholeTemplate("JUDE");
    const std::string text = runUnrtf(rtf.destination);
    ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
    EXPECT_NE(text.find("Brasov"), std::string::npos);
    EXPECT_NE(text.find("POPESCU (ION) C:\\x"), std::string::npos);
    EXPECT_NE(text.find("Impozit pe cladiri"), std::string::npos);
    EXPECT_NE(text.find("1234"), std::string::npos);
    EXPECT_NE(text.find("TITLU EXECUTORIU"), std::string::npos);
}

TEST(RtfTemplatesTest, DefaultsCarryTheirPlaceholdersOnOneLineEach)
{
    const std::string titlu(embeddedRtfTemplate("titlu", "model"));
    const std::string cert(embeddedRtfTemplate("CFISCAL", "MODEL"));
    ASSERT_FALSE(titlu.empty());
    ASSERT_FALSE(cert.empty());
    EXPECT_TRUE(embeddedRtfTemplate("TITLU", "XLS").empty());
    for (const char *p : {"[JUDET]", "[COMUNA]", "[CUI]", "[NR]", "[DATA]", "[NUMEP]", "[Adresa]", "[CNP]", "[ROL]",
                          "[No12]", "[To12]", "[TR]", "[TT]", "[Na20]", "[T20]", "[Ds1]", "[PRIMAR]", "[Intocmit]"})
        EXPECT_NE(titlu.find(p), std::string::npos) << p;
    for (const char *p : {"[CertNr]", "[CertData]", "[CereNr]", "[dl]", "[Sup]", "[SupPoz]", "[Cap2B]", ".Den15.",
                          ".T15.", "[Serveste]", "[Taxa]", "[ChitNr]", "[ChitData]", "[Primaria]"})
        EXPECT_NE(cert.find(p), std::string::npos) << p;
    // The summons is filled from the first line holding "JUDE"; the certificate has a body.
    EXPECT_NE(titlu.find("JUDE\\'deUL [JUDET]"), std::string::npos);
    EXPECT_NE(cert.find("\\pard"), std::string::npos);
}

TEST(RtfTemplatesTest, WrittenOnlyWhenMissing)
{
    testing::TempDir dir;
    EXPECT_TRUE(writeRtfTemplateIfMissing(dir.path(), "Titlu.rtf"));
    EXPECT_EQ(readFile(dir / "Titlu.rtf"), std::string(embeddedRtfTemplate("TITLU", "MODEL")));
    writeFile(dir / "CFiscal2.rtf", "retusat");
    EXPECT_FALSE(writeRtfTemplateIfMissing(dir.path(), "CFiscal2.rtf"));
    EXPECT_EQ(readFile(dir / "CFiscal2.rtf"), "retusat");
    EXPECT_THROW(writeRtfTemplateIfMissing(dir.path(), "Instiintare.rtf"), std::invalid_argument);
}

} // namespace
} // namespace kadrela::documents

#include "documents/template_retouch.h"

namespace kadrela::documents {
namespace {

TEST(TemplateRetouchTest, CarriedTemplatesAreWrittenFirstOthersReported)
{
    testing::TempDir dir;
    testing::ScriptedInteraction ui;
    EXPECT_TRUE(openTemplateForRetouch(ui, dir.path(), "CFiscal2.rtf"));
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(ui.opened[0], dir / "CFiscal2.rtf");
    EXPECT_EQ(readFile(dir / "CFiscal2.rtf"), std::string(embeddedRtfTemplate("CFISCAL", "MODEL")));
    EXPECT_FALSE(openTemplateForRetouch(ui, dir.path(), "AIP.rtf"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Fisier lipsa");
    EXPECT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(retouchEntries().size(), 6u);
}

} // namespace
} // namespace kadrela::documents
