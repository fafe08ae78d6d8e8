// The patrimony XML: a small town checked by xmllint, its first nine lines, the vehicle
// elements and the escaping of what people type.

#include "documents_fixture.h"

#include "base/ini_file.h"
#include "documents/patrimony_xml.h"

#include <cstdlib>

namespace kadrela::documents {
namespace {

using testing::day;
using testing::readFile;

class PatrimonyXmlTest : public testing::DocumentsFixture {
protected:
    // The two spaces in the first name come out as one, both in the header's prenume_declar and in
    // the declarant stored for the next export.
    Declarant declarant{"Popescu", "Maria  Ana", "Inspector"};

    // Inserts one Pag5 row for household idgos; each pair names the number n of an AUTOn column
    // and the integer put in it, and columns not listed are left out of the INSERT.
    void cars(int64_t idgos, std::initializer_list<std::pair<int, int>> fields)
    {
        std::string names = "IDGOS";
        std::string values = std::to_string(idgos);
        for (const auto &[n, v] : fields) {
            names += ", AUTO" + std::to_string(n);
            values += ", " + std::to_string(v);
        }
        db.execute("INSERT INTO " + table("Pag5.dbf") + " (" + names + ") VALUES (" + values + ")");
    }

    // Every export in these tests uses the report date 05.03.2013 and year 2013, and passes
    // vehicles so the exporter can write its count there.
    std::optional<std::filesystem::path> exportTo(const std::filesystem::path &file)
    {
        return exportPatrimonyXml(ui, data, settings, declarant, day("05.03.2013"), 2013, file, &vehicles);
    }
    // Stays -1 until an export writes to it.
    int vehicles = -1;

    // Only well-formedness is checked, since no schema is given; the exit status of the shell
    // comes back, 0 meaning xmllint parsed the file, and its messages are thrown away.
    static int xmllint(const std::filesystem::path &file)
    {
        return std::system(("xmllint --noout '" + file.string() + "' 2>/dev/null").c_str());
    }
};

// Splits on CRLF only, so any text after the last CRLF is dropped and a bare LF stays inside its
// line; the closing element is counted only if the file ends with CRLF.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    return out;
}

TEST_F(PatrimonyXmlTest, SmallTownPassesXmllintWithItsHeaderExactly)
{
    // The address is typed with a space at each end; the Registru and Proprietar lines show it
    // trimmed to nr. 5.
    household(1, "Bran", "12", "POPESCU ION VASILE", "1700101080011", "FIZICA", "NU", " nr. 5 ");
    household(2, "Bran", "13", "SC ALFA SRL", "4384120", "JURIDICA", "NU", "", "DA");
    // A household with an empty personal code, checked below for the attributes it loses.
    household(3, "Moieciu", "2", "IONESCU", "");
    cars(1, {{1, 2}, {11, 1}});
    cars(2, {{10, 3500}});
    cars(3, {{16, 1}});
    const auto file = exportTo(dir / "anaf.xml");
    ASSERT_TRUE(file);
    // Household 1 has two Pag5 entries, households 2 and 3 one each, and the export counts five
    // vehicles; the header's totalPlata_A carries the same 5.
    EXPECT_EQ(vehicles, 5);
    EXPECT_EQ(xmllint(*file), 0);
    const auto l = lines(readFile(*file));
    ASSERT_GE(l.size(), 10u);
    const std::vector<std::string> header = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<Patrimoniu xmlns=\"mfp:anaf:patrimoniu:v1\"",
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
        "Cui_primarie=\"4384120\"",
        "Data_raportarii=\"5.3.2013\"",
        "nume_declar=\"Popescu\"",
        "prenume_declar=\"Maria Ana\"",
        "functie_declar=\"Inspector\"",
        "totalPlata_A=\"5\">",
    };
    // The header is one attribute per line, and the report date loses its leading zeros:
    // 05.03.2013 becomes 5.3.2013.
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 9), header);
    // Household 1: two cars of the 1400 band and one of the 1200 band, with the natural
    // person's name split at its first space.
    EXPECT_EQ(l[9], "<Auto>");
    EXPECT_EQ(l[10], "<Registru Id_Registru=\"12\" Rec=\"0\" Den_loc_prop=\"Bran\" Tip_loc=\"Com\" Cod_loc_prop=\"0\" "
                     "Tip_artera=\"Str\" Den_art_prop=\"PRINCIPALA\" Nr_postal_prop=\"nr. 5\"/>");
    EXPECT_EQ(l[11], "<Date_auto Tip_mijloc_auto=\"1\" Capacitate_cilindrica=\"1400\"/>");
    EXPECT_EQ(l[12], "<Proprietar Id_proprietar=\"12\" Tip_prop=\"1\" Denumire_judet=\"Brasov\" "
                     "Denumire_localitate=\"Bran\" Tip_loc=\"Com\" Cod_localitate=\"0\" Cod_artera=\"0\" "
                     "Tip_artera=\"Str\" Denumire_artera=\"PRINCIPALA\" Nr_postal=\"nr. 5\" Cota=\"100\" "
                     "Cnp_cui=\"1700101080011\" nume=\"POPESCU\" prenume=\"ION VASILE\" Data_dobandire=\"31.12.2012\" "
                     "Proc_scu_transport=\"0\"/>");
    EXPECT_EQ(l[13], "</Auto>");
    EXPECT_EQ(l[16], l[11]);
    EXPECT_EQ(l[21], "<Date_auto Tip_mijloc_auto=\"1\" Capacitate_cilindrica=\"1200\"/>");
    // The company: one car above 3000 cm3, its name as denumire_firma, exempt from the tax.
    EXPECT_EQ(l[26], "<Date_auto Tip_mijloc_auto=\"5\" Capacitate_cilindrica=\"3200\"/>");
    // A JURIDICA household gets denumire_firma in place of nume and prenume.
    EXPECT_NE(l[27].find("Cnp_cui=\"4384120\" denumire_firma=\"SC ALFA SRL\" Data_dobandire=\"31.12.2012\" "
                         "Proc_scu_transport=\"100\"/>"),
              std::string::npos);
    EXPECT_EQ(l[25].find("Nr_postal_prop"), std::string::npos); // no address, no attribute
    // No personal code: no name attributes.
    EXPECT_EQ(l[31], "<Date_auto Tip_mijloc_auto=\"1\" Capacitate_cilindrica=\"200\"/>");
    EXPECT_EQ(l[32].find("Cnp_cui"), std::string::npos);
    EXPECT_EQ(l[32].find("nume="), std::string::npos);
    // The last line is the closing element, so the file ends with CRLF as lines requires.
    EXPECT_EQ(l.back(), "</Patrimoniu>");
    // The declarant is remembered for the next export.
    const Declarant stored = storedDeclarant(data);
    EXPECT_EQ(stored.firstName, "Maria Ana");
    EXPECT_EQ(stored.function, "Inspector");
}

TEST_F(PatrimonyXmlTest, TypedTextCannotBreakTheFile)
{
    // The name holds every XML special character and a control byte; the address holds a tab and a
    // DEL byte.
    household(1, "Bran", "1", "O'NEIL & <FIUL> \"SRL\"\x01" "X", "123", "JURIDICA", "NU", "Str. \"A\"\tnr.\x7f 1");
    cars(1, {{2, 1}});
    declarant.name = "Ion & <Co>";
    settings.setText("", "LocalitateaLab", "Bran > Moieciu");
    const auto file = exportTo(dir / "anaf.xml");
    ASSERT_TRUE(file);
    EXPECT_EQ(xmllint(*file), 0);
    const std::string text = readFile(*file);
    // The five special characters become entities and the control byte is dropped, so SRL&quot;
    // runs straight into X.
    EXPECT_NE(text.find("denumire_firma=\"O&apos;NEIL &amp; &lt;FIUL&gt; &quot;SRL&quot;X\""), std::string::npos);
    // The tab and the DEL are removed, not escaped, which joins the closing quote to nr. 1.
    EXPECT_NE(text.find("Nr_postal=\"Str. &quot;A&quot;nr. 1\""), std::string::npos);
    EXPECT_NE(text.find("nume_declar=\"Ion &amp; &lt;Co&gt;\""), std::string::npos);
    // The LocalitateaLab setting fills Den_loc_prop and is escaped like typed text.
    EXPECT_NE(text.find("Den_loc_prop=\"Bran &gt; Moieciu\""), std::string::npos);
}

TEST_F(PatrimonyXmlTest, NoVehiclesStillAFile)
{
    household(1, "Bran", "1", "ANA");
    const auto file = exportTo(dir / "gol.xml");
    ASSERT_TRUE(file);
    EXPECT_EQ(xmllint(*file), 0);
    const auto l = lines(readFile(*file));
    // Only the nine header lines and the closing element: a household without Pag5 rows writes no
    // Auto block and the total is 0.
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[8], "totalPlata_A=\"0\">");
    EXPECT_EQ(l[9], "</Patrimoniu>");
}

TEST_F(PatrimonyXmlTest, RefusalsWriteNothing)
{
    // An empty CUILab refuses the export before any declarant check; the value is put back so the
    // following cases reach those checks.
    settings.setText("", "CUILab", "");
    EXPECT_FALSE(exportTo(dir / "a.xml"));
    EXPECT_EQ(ui.messages.back().title, "XML ANAF");
    EXPECT_EQ(ui.messages.back().text, "Nu ati trecut CUI-ul la Administrare!");
    settings.setText("", "CUILab", "4384120");
    const struct {
        Declarant d;
        const char *field;
        const char *text;
    } cases[] = {
        {{" ", "A", "B"}, "NumeD", "Lipseste Numele declarantului!"},
        {{"A", "", "B"}, "PrenumeD", "Lipseste Prenumele declarantului!"},
        {{"A", "B", "  "}, "FunctieD", "Lipseste Functia declarantului!"},
    };
    // A field empty or made only of spaces is refused, each case reporting the field it names.
    for (const auto &c : cases) {
        declarant = c.d;
        EXPECT_FALSE(exportTo(dir / "a.xml"));
        EXPECT_EQ(ui.fieldProblems.back().first, c.field);
        EXPECT_EQ(ui.fieldProblems.back().second, c.text);
    }
    // The save dialog given up: nothing written.
    declarant = {"A", "B", "C"};
    // Without a target path the export returns empty, and none of the refused runs above left
    // a.xml behind.
    EXPECT_FALSE(exportPatrimonyXml(ui, data, settings, declarant, day("05.03.2013"), 2013, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.xml"));
}

} // namespace
} // namespace kadrela::documents
