// The RTF filler: a small template filled byte for byte in both modes, the escaping of
// values, placeholder matching, repeated lines, output names and an outside RTF reader.

#include "documents_fixture.h"
#include "file_bytes.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "documents/rtf_replace.h"
#include "rtf_text.h"
#include "storage/templates/rtf_templates.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace kadrela::documents {
namespace {

using testing::readFile;
using testing::unrtfText;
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
        rtf.endDocument();
        const std::string out = readFile(rtf.destination);
        const std::string prefix = "{\\rtf1\r\n\\pard\r\n";
        EXPECT_EQ(out.substr(0, prefix.size()), prefix);
        EXPECT_EQ(out.substr(out.size() - 3), "}\r\n");
        return out.substr(prefix.size(), out.size() - prefix.size() - 3);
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
        // a "\uN" letter whose fallback is the bracket of a placeholder filled first reads,
        // in the text left in front of the value, as the letter without its fallback
        {"\\u259 [A]\\par", {{"[A]", "1"}, {"\xC4\x83", "2"}}, "21\\par\r\n"},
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
    const std::string text = unrtfText(rtf.destination);
    ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
    EXPECT_NE(text.find("Brasov"), std::string::npos);
    EXPECT_NE(text.find("POPESCU (ION) C:\\x"), std::string::npos);
    EXPECT_NE(text.find("Impozit pe cladiri"), std::string::npos);
    EXPECT_NE(text.find("1234"), std::string::npos);
    EXPECT_NE(text.find("TITLU EXECUTORIU"), std::string::npos);
}

// A line holding tens of thousands of placeholders (a template that once took gigabytes to
// fill): every one is filled, in both modes, as an outside reader sees.
TEST_F(RtfReplaceTest, ALineOfManyPlaceholdersFillsWhole)
{
    constexpr int kMarkers = 20000;
    std::string line, expected;
    for (int i = 0; i < kMarkers; ++i) {
        line += i % 2 ? "[ROL]; " : "[numep] ";
        expected += i % 2 ? "12/3; " : "ION POP ";
    }
    writeFile(dir / "Many.rtf", "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0\\fcharset238 Arial;}}\r\n\\pard\\plain " + line
                                    + "\\par\r\n}\r\n");
    rtf.source = dir / "Many.rtf";
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole template" : "body");
        rtf.destination = dir / (whole ? "Whole.rtf" : "Body.rtf");
        if (!whole) {
            ASSERT_TRUE(rtf.beginDocument());
        }
        rtf.addPair("[NUMEP]", "ION POP");
        rtf.addPair("[ROL]", "12/3");
        if (whole) {
            rtf.fillWholeTemplate("\\pard");
        } else {
            rtf.appendBody(1);
            rtf.endDocument();
        }
        std::string text = kadrela::testing::unrtfText(rtf.destination);
        ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
        std::string words; // unrtf breaks long lines: the text without its line breaks
        for (const char c : text.substr(text.find("ION POP")))
            if (c != '\n')
                words += c;
        while (!words.empty() && words.back() == ' ')
            words.pop_back();
        EXPECT_EQ(words, expected.substr(0, expected.size() - 1));
    }
}

// A template past the size limit is refused with a message, before and when filling.
TEST_F(RtfReplaceTest, ATemplateLargerThanTheLimitIsRefused)
{
    const auto file = dir / "Mare.rtf";
    writeFile(file, "{\\rtf1 [A]}\r\n");
    std::filesystem::resize_file(file, RtfReplace::MaxTemplateBytes + 1); // sparse: nothing written
    const std::string message = "Modelul " + file.string() + " este prea mare: 16777217 octeti, cel mult 16777216."
                                "\rMicsorati-l (de pilda imaginile din el) si salvati-l din nou.";
    EXPECT_EQ(RtfReplace::templateProblem(file), message);
    rtf.source = file;
    rtf.destination = dir / "Out.rtf";
    try {
        rtf.beginDocument();
        ADD_FAILURE() << "filled a template past the limit";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Out.rtf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Out.rtf.tmp"));
    // At the limit it is read (the zeros after the closing brace are padding).
    std::filesystem::resize_file(file, RtfReplace::MaxTemplateBytes);
    EXPECT_EQ(RtfReplace::templateProblem(file), std::nullopt);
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

// Every placeholder each document fills is in its default, whole on one line, so a new town
// hall prints every document from the first day.
TEST(RtfTemplatesTest, DefaultsOfTheOtherDocumentsCarryEveryPlaceholderTheirDocumentFills)
{
    const struct {
        const char *name;
        std::vector<std::string> placeholders;
    } cases[] = {
        {"INSTIINTARE",
         {"[Judet]", "[PRIMARIA]", "[Nr]", "[Data]", "[CUI]", "[NumeP]", "[CNP]", "[TIPCNP]", "[ROL]", "[Localitate]",
          "[Total]", "[GRUPA1]", "[SOLD1]", "[REST1]", "[CURENT1]", "[PENAL1]", "[TOTAL1]", "[Detalii1]", "[GRUPA4]",
          "[SOLD4]", "[REST4]", "[CURENT4]", "[PENAL4]", "[TOTAL4]", "[Detalii4]", "[Taxe]", "[Debite]"}},
        {"CONFIRMARE",
         {"[JUDET]", "[LOCALITATEA]", "[CF]", "[NRCONF]", "[DATACONF]", "[BORDNR]", "[BORDATA]", "[CODCL]",
          "[NUMEDEST]", "[ADRDEST]", "[ROL]", "[NUMEP]", "[ADRESA]", "[LOCDEST]", "[SUMA]", "[SUMATEXT]", "[ADRNR]",
          "[ADRDATA]", "[NATCL]", "[SATUL]"}},
        {"AIP", {"[JUDET]", "[PRIMARIA]", "[PRIMAR]", "[CUI]", "[ROL]", "[DL]", "[NUMEP]", "[ADRESA]", "[CNP]"}},
        {"AFERENT", {"[JUDET]", "[PRIMARIA]", "[PRIMAR]", "[CUI]", "[ROL]", "[DL]", "[NUMEP]", "[ADRESA]", "[CNP]"}},
    };
    for (const auto &c : cases) {
        const std::string bytes(embeddedRtfTemplate(c.name, "MODEL"));
        ASSERT_FALSE(bytes.empty()) << c.name;
        for (const auto &p : c.placeholders)
            EXPECT_NE(bytes.find(p), std::string::npos) << c.name << " " << p;
    }
}

// How letters outside ASCII reach the document depends on what the template declares:
// code page bytes only where every reader takes them as Central European.
TEST_F(RtfReplaceTest, LettersFollowWhatTheTemplateDeclares)
{
    const std::string value = "\xC5\x9E" "erban \xC5\xA3\xC4\x83r\xC3\xA2\xC3\xAE"; // Şerban ţărâî
    const std::string bytes = "\\'aaerban \\'fe\\'e3r\\'e2\\'ee";
    const std::string unicode = "{\\uc1\\u350 S}erban {\\uc1\\u355 t\\u259 a}r{\\uc1\\u226 a\\u238 i}";
    const struct {
        const char *header;
        std::string written;
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1250\\deff0\r\n{\\fonttbl{\\f0\\fcharset238 Times;}{\\f1\\fcharset2 Symbol;}}", bytes},
        // a font of no declared character set: readers differ on it
        {"{\\rtf1\\ansi\\ansicpg1250\\deff0\r\n{\\fonttbl{\\f0 Arial;}}", unicode},
        // LibreOffice Writer: no code page, Western fonts
        {"{\\rtf1\\ansi\\deff3\\adeflang1025\r\n{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}", unicode},
        // Word on a Western system; and a Central European code page with a Western font
        {"{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\r\n{\\fonttbl{\\f0\\fcharset0 Times New Roman;}}", unicode},
        {"{\\rtf1\\ansi\\ansicpg1250\r\n{\\fonttbl{\\f0\\fcharset0 Times New Roman;}}", unicode},
    };
    for (const auto &c : cases) {
        writeFile(dir / "L.rtf", std::string(c.header) + "\r\n\\pard Nume: [N]\\par\r\n}\r\n");
        rtf.source = dir / "L.rtf";
        rtf.destination = dir / "L-out.rtf";
        ASSERT_TRUE(rtf.beginDocument());
        rtf.addPair("[N]", value);
        rtf.appendBody(1);
        rtf.endDocument();
        EXPECT_EQ(readFile(rtf.destination), std::string(c.header) + "\r\n\\pard Nume: " + c.written + "\\par\r\n}\r\n")
            << c.header;
        EXPECT_NE(testing::textOfRtf(rtf.destination).find("Nume: " + value), std::string::npos) << c.header;
    }
}

// A line that repeats keeps the braces that open or close the document's groups once: the
// ones in front of the repeated placeholder with the first copy, the ones behind it with
// the last; a line without its own paragraph mark gets one between the copies.
TEST_F(RtfReplaceTest, RepeatedLineKeepsTheDocumentsGroups)
{
    const struct {
        const char *body;
        const char *filled;
    } cases[] = {
        // LibreOffice Writer closes the run's group at the end of the line
        {"\\pard{\\b\r\n[D]}\r\n\\par }", "\\pard{\\b\r\n1\r\n\\par 2\r\n\\par 3}\r\n\\par \r\n"},
        // a group opened on the line and closed further on
        {"\\pard {\\b [D]\\par\r\n}\\par }", "\\pard {\\b 1\\par\r\n\\pard \\b 2\\par\r\n\\pard \\b 3\\par\r\n}\\par \r\n"},
        // a group closed and another opened in front of the placeholder
        {"\\pard{\\b x\r\n}{\\i [D] \\line\r\n}}", "\\pard{\\b x\r\n}{\\i 1 \\line\r\n\\i 2 \\line\r\n\\i 3 \\line\r\n}\r\n"},
        // Word: each run a group of its own, the next run's group opened behind it
        {"\\pard\\plain {\\rtlch\\insrsid1 [D]}{\\rtlch\\insrsid1 \r\n\\par }\r\n}",
         "\\pard\\plain {\\rtlch\\insrsid1 1}\\rtlch\\insrsid1 \r\n\\par \\pard\\plain {\\rtlch\\insrsid1 2}\\rtlch\\insrsid1 \r\n"
         "\\par \\pard\\plain {\\rtlch\\insrsid1 3}{\\rtlch\\insrsid1 \r\n\\par }\r\n"},
        // groups of the line itself repeat with it; the program's own form is unchanged
        {"\\pard {\\b [D]}\\par\r\n}", "\\pard {\\b 1}\\par\r\n\\pard {\\b 2}\\par\r\n\\pard {\\b 3}\\par\r\n"},
    };
    for (const auto &c : cases) {
        writeFile(dir / "R.rtf", std::string("{\\rtf1\r\n") + c.body + "\r\n");
        rtf.source = dir / "R.rtf";
        rtf.destination = dir / "R-out.rtf";
        ASSERT_TRUE(rtf.beginDocument());
        for (const char *v : {"1", "2", "3"})
            rtf.addPair("[D]", v);
        rtf.appendBody(1);
        rtf.endDocument();
        const std::string out = readFile(rtf.destination);
        EXPECT_EQ(out, std::string("{\\rtf1\r\n") + c.filled + "}\r\n") << c.body;
        EXPECT_EQ(RtfReplace::templateProblem(rtf.destination), std::nullopt) << out;
    }
}

// Letters of a placeholder match whatever their case and however the template writes them:
// a code page byte, a hex escape or a Unicode control word with its fallback.
TEST_F(RtfReplaceTest, RomanianLettersOfPlaceholdersMatchWithoutRegardToCase)
{
    const struct {
        std::string line;
        std::string placeholder;
    } cases[] = {
        {"[\xFE" "ara]\\par", "[\xC5\xA2" "ARA]"},            // ţ in the template, Ţ asked
        {"[\xDE" "ARA]\\par", "[\xC5\xA3" "ara]"},            // the other way round
        {"[\\'fe" "ara]\\par", "[\xC5\xA2" "ARA]"},          // a hex escape
        {"[\\u354\\'3fARA]\\par", "[\xC5\xA3" "ara]"},     // LibreOffice's \uN with its fallback
        {"[\\u350 S\\u258 A]\\par", "[\xC5\x9F\xC4\x83]"}, // a space-delimited \uN, letter fallback
        {"[\xCE" "N\xAA" "IR]\\par", "[\xC3\xAE" "n\xC5\x9F" "ir]"}, // Î Ş
    };
    for (const auto &c : cases)
        EXPECT_EQ(fillLine(c.line, {{c.placeholder, "RO"}}), "RO\\par\r\n") << c.line;
    EXPECT_EQ(fillLine("[\xFE" "ara]\\par", {{"[\xC5\xA2" "AR]", "RO"}}), "[\xFE" "ara]\\par\r\n");
}

TEST(TemplateProblemTest, RefusesWhatWouldMakeABrokenDocument)
{
    testing::TempDir dir;
    const struct {
        std::string bytes;
        const char *problem; // nullptr: fit
    } cases[] = {
        {"", "este gol"},
        {" \r\n\r\n", "este gol"},
        {"Nume: [NUMEP]\r\n\f\r\n", "nu este un document RTF"},
        {"{\\rtf1 {\\b [A]}\r\n", "acoladele"},
        {"{\\rtf1 [A]}}\r\n", "acoladele"},
        {"{\\rtf1 [A]}\r\n{\\rtf1 [B]}\r\n", "acoladele"},
        {"{\\rtf1 \\{ [A]}\r\n", nullptr},
        {"\r\n{\\rtf1\\ansi {\\b [A]}\\par }\r\n", nullptr},
    };
    for (const auto &c : cases) {
        writeFile(dir / "M.rtf", c.bytes);
        const auto problem = RtfReplace::templateProblem(dir / "M.rtf");
        if (!c.problem) {
            EXPECT_EQ(problem, std::nullopt) << c.bytes;
            continue;
        }
        ASSERT_TRUE(problem) << c.bytes;
        EXPECT_EQ(problem->rfind("Modelul " + (dir / "M.rtf").string() + " ", 0), 0u) << *problem;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
    EXPECT_EQ(RtfReplace::templateProblem(dir / "nu.rtf"), "Modelul " + (dir / "nu.rtf").string() + " nu exista!");
}

// The document takes its name only when complete; one dropped half-way leaves nothing.
TEST_F(RtfReplaceTest, UnfinishedDocumentLeavesNoFile)
{
    writeFile(dir / "Model.rtf", NoticeTemplate);
    {
        RtfReplace unfinished;
        unfinished.source = dir / "Model.rtf";
        unfinished.destination = dir / "Out.rtf";
        ASSERT_TRUE(unfinished.beginDocument());
        unfinished.addPair("[NumeP]", "ION POP");
        unfinished.appendBody(1);
        EXPECT_FALSE(std::filesystem::exists(dir / "Out.rtf"));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(fillTwoNotices(NoticeTemplate), NoticeFile);
    EXPECT_FALSE(std::filesystem::exists(dir / "Out.rtf.tmp"));
}

TEST(RtfTemplatesTest, WrittenOnlyWhenMissing)
{
    testing::TempDir dir;
    EXPECT_TRUE(writeRtfTemplateIfMissing(dir.path(), "Titlu.rtf"));
    EXPECT_EQ(readFile(dir / "Titlu.rtf"), std::string(embeddedRtfTemplate("TITLU", "MODEL")));
    writeFile(dir / "CFiscal2.rtf", "retusat");
    EXPECT_FALSE(writeRtfTemplateIfMissing(dir.path(), "CFiscal2.rtf"));
    EXPECT_EQ(readFile(dir / "CFiscal2.rtf"), "retusat");
    EXPECT_THROW(writeRtfTemplateIfMissing(dir.path(), "Somatie.rtf"), std::invalid_argument);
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
    EXPECT_EQ(readFile(dir / "CFiscal2.rtf"), std::string(storage::embeddedRtfTemplate("CFISCAL", "MODEL")));
    // A data folder where the default cannot be written.
    EXPECT_FALSE(openTemplateForRetouch(ui, dir / "lipsa", "AIP.rtf"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Fisier lipsa");
    EXPECT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(retouchEntries().size(), 6u);
}

} // namespace
} // namespace kadrela::documents
