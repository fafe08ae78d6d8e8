// The templates the program carries: each one written out opens in xlrd with its titles,
// headings and markers, fills through ExportXLSModel with totals that add up, and the
// persistent copies are written only when missing.

#include "reports/export_xls_model.h"
#include "storage/xls_templates.h"
#include "scripted_interaction.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kadrela::reports;
using namespace kadrela::storage;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// One template to check: the name passed to writeDefaultTemplate, and the texts its sheet must
// hold. The texts are also reused when filling: every text that starts with '#' and is longer than
// one character, except "#NRCRT", becomes a field name without its '#'.
struct Expected {
    const char *name;
    std::vector<std::string> texts; // titles, headings and markers the sheet must hold
};

// This table is compared by size with templateCatalogue(), so a template added to the catalogue
// fails the test until it gets an entry here. Entries are looked up by their name only, so their
// order does not matter.
const std::vector<Expected> expectedLayouts = {
    {"GRAD", {"GRADUL DE COLECTARE IMPOZITE", "#LADATA", "Nr", "crt", "Grupa", "Tip", "persoana", "Matricola", "la 01.ian",
              "Boderou", "debite", "Borderou", "scazaminte", "Bonificatii", "acordate", "la zi", "%NRCRT", "#Grupa",
              "#Tip", "#MAT0", "#DEBITE", "#SCAZ", "#BONIF", "TOTAL"}},
    {"CENRES", {"CENTRALIZATOR DEBITE RESTANTE", "#LADATA", "Ramasita", "Curent", "Avans", "Majorari", "%NRCRT", "#Grupa",
                "#Tip", "#RAM", "#CUR", "#AVANS", "#MAJ", "TOTAL"}},
    {"BDBS", {"#PRIMARIA", "BORDEROU CUMULAT DE DEBITE / SCADERI", "#PERIOADA", "ROL", "NUMELE SI PRENUMELE", "Adresa",
              "Nr.", "Data", "Cont", "Debitat", "Scazut", "#ROL", "#NUMEP", "#ADRESA", "#NR", "#DINDATA", "#BD", "#BS",
              "#TOTAL"}},
    {"CLADIRI", {"Primaria", "#PRIMARIA", "TABEL  cladiri impozabile conf. Circularei ANAF nr.806230/24.09.2012",
                 "Total cladiri", "impozabile", "Prima cladire", "in afara celei", "de domiciliu", "Cladiri cu",
                 "suprafata mai", "mare de 150 mp", "Numar", "Suprafata", "Impozit", "#N11", "#N12", "#N13", "#N23",
                 "#N51", "#N53", "#N61", "#N63", "X"}},
    {"TE", {"#UAT", "Borderou miscari terenuri", "#perioada", "Localitatea", "Document justificativ", "Denumire", "Numar",
            "Din data", "Intrav", "Extrav.", "Arabil", "(ha)", "Vii", "Pasune-Faneata (ha)", "Padure", "Livada", "%NRCRT",
            "#LOCALIT", "#ROL", "#DOCJUS", "#NR", "#DINDATA", "#I1", "#E1", "#I2", "#E2", "#I3", "#E3", "#I4", "#E4", "#I5",
            "#E5", "TOTAL"}},
    {"PAZAPSI", {"MATRICOLA PSI / Paza", "la 01.ianuarie", "Localitatea", "unic", "Paza", "PSI", "Curent", "Ramasita",
                 "%NRCRT", "#SATUL", "#ROL", "#PAZACURENT", "#PAZAREST", "#PSICURENT", "#PSIREST", "TOTAL"}},
    {"PESTE12", {"#UAT", "BORDEROU MIJLOACE DE TRANSPORT PESTE 12 T", "Nume si", "prenume", "Numar de", "autovehicule",
                 "Impozit", "%NRCRT", "#ROL", "#Numep", "#Tip", "#NRX", "#IMP", "TOTAL"}},
    {"SCUTIRI", {"LISTA PERSOANELOR SCUTITE", "DE PLATA IMPOZITELOR", "Nr.", "crt.", "Cladiri", "Curti", "constructii",
                 "Auto", "intravilan", "extravilan", "%NRCRT", "#SATUL", "#ROL", "#NUMEP", "#A1", "#A2", "#A4", "#A3", "#A5"}},
    {"LISTAAUTO", {"LISTA AUTO", "dosar", "Titular", "CNP", "Denumire", "masina", "Capacitate", "cmc", "%NRCRT", "#NRDOS",
                   "#ROL", "#NUMEP", "#CNP", "#SATUL", "#ADRESA", "#MARCA", "#CAPACIT"}},
    {"AMENZI1", {"#LISTA", "#DATA", "Titular ROL", "Detalii", "Din", "data", "Valoarea", "- lei -", "Sold", "Achitat",
                 "in 48 h", "%NRCRT", "#NUMEP", "#CNP", "#SATUL", "#ADRESA", "#ROL", "#DOCJUS", "#DINDATA", "#VAL1",
                 "#SOLD1", "#A48", "TOTAL"}},
    {"MODCONTOT", {"#PRIMARIA", "#PERIOADA", "#CONTABIL", "CENTRALIZATOR TOTAL CONTURI", "#CODCLAS", "#CURENT", "#BONIF",
                   "#MAJORC", "#RESTANT", "#MAJORR", "#TOTAL", "TOTAL"}},
    {"CHITRAM", {"Borderou incasari ramasite", "#PERIOADA", "%NRCRT", "#SATUL", "#TIPF", "#ROL", "#DOCJUS", "#NR",
                 "#DATAI", "#GRUPA", "#RESTANTA", "#MAJOREST", "TOTAL"}},
    {"REGCASA", {"#PRIMARIA", "#DATA", "#SOLDINI", "#CASIER", "#CONTABIL", "REGISTRU DE CASA", "#NRCRT", "#DOCJUS",
                 "#INCANUME", "#INCASAT", "#PLATIT", "TOTAL"}},
    {"LISTPLAT", {"LISTA PLATILOR", "efectuate in perioada", "#PERIOADA", "#NRCRT", "#DATAI", "#DOCJUS", "#PLATIT", "TOTAL"}},
};

// Builds a Python list literal in which each text is a raw triple-quoted string, so spaces, dots,
// '%', '/' and single quotes need no escaping. For {"Nr", "TOTAL"} it gives "[r'''Nr''',
// r'''TOTAL''', ]", and Python accepts the trailing comma. A text that held three quotes in a row,
// or ended in a backslash, would end its string early.
std::string pythonList(const std::vector<std::string> &texts)
{
    std::string out = "[";
    for (const auto &t : texts)
        out += "r'''" + t + "''', ";
    return out + "]";
}

// Each template: written, opened by xlrd with the Arial fonts and margins of the lists,
// then filled with two records whose fields are numbered, so every TOTAL must add up.
TEST(XlsTemplates, EveryTemplateCarriesItsLayoutAndFillsWithWorkingTotals)
{
    // ASSERT rather than EXPECT: if the counts differ, the loop below would check only part of the
    // catalogue and still pass.
    ASSERT_EQ(expectedLayouts.size(), templateCatalogue().size());
    for (const Expected &e : expectedLayouts) {
        SCOPED_TRACE(e.name);
        TempDir dir;
        // Each template gets its own TempDir, so one template's result file cannot be taken for
        // the next template's.
        const auto file = dir / (std::string(e.name) + ".xls");
        writeDefaultTemplate(e.name, file);
        // The Python script runs inside xlrdCheck, and the test expects an empty string back when
        // every check passes. The Arial check only looks at cells whose value is not empty, so
        // blank formatted cells may use any font.
        EXPECT_EQ(xlrdCheck(file, "texts = set(str(v(r, c)) for r in range(sh.nrows) for c in range(sh.ncols))\n"
                                  "missing = [t for t in " + pythonList(e.texts) + " if t not in texts]\n"
                                  "check(not missing, missing)\n"
                                  "check(margins() == (0.6, 0.4, 0.3, 0.4) and header_footer() == (b'', b''), 'page setup')\n"
                                  "check(all(font(r, c).name == 'Arial' for r in range(sh.nrows) for c in range(sh.ncols)\n"
                                  "          if v(r, c) != ''), 'Arial everywhere')\n"),
                  "");

        ScriptedInteraction interaction;
        // The model gets the same temporary folder as the template, so SaveAndOpen writes its
        // result next to the template.
        ExportXLSModel model(dir.path(), interaction);
        ASSERT_TRUE(model.OpenTemplate(file));
        // Plain markers such as "#PRIMARIA" or "#LADATA" become fields here too ("PRIMARIA",
        // "LADATA"). A lone "#" is left out because its size is not greater than one.
        std::vector<std::string> fields;
        for (const auto &t : e.texts)
            if (t.size() > 1 && t[0] == '#' && t != "#NRCRT")
                fields.push_back(t.substr(1));
        // Field k holds k+1 in the first record and 10*(k+1) in the second. For example, the third
        // field holds 3 and then 30, so a SUM under its column must come to 33. Each column gets
        // different values, so a total that adds up the wrong column does not match.
        std::vector<std::vector<FieldValue>> records(2);
        for (size_t k = 0; k < fields.size(); ++k) {
            records[0].emplace_back(std::in_place_type<double>, double(k + 1));
            records[1].emplace_back(std::in_place_type<double>, double(10 * (k + 1)));
        }
        // Each record's values line up by index with the field names, so every record needs
        // exactly fields.size() values.
        MemoryRows rows(fields, records);
        model.FillRows(rows);
        // SaveAndOpen may return nothing. The ASSERT stops before the dereference in the next
        // check.
        const auto result = model.SaveAndOpen();
        ASSERT_TRUE(result);
        // After filling, no cell may still hold a '#DBF' or '%NRCRT' row marker; upper() makes
        // this match any case. A total row is any row with 'TOTAL' in one of its first three
        // columns. Each SUM formula in that row must equal the sum of the two cells just above it,
        // and both must be numbers, which holds only if the two records were written into the rows
        // directly above the totals.
        EXPECT_EQ(xlrdCheck(*result, R"(
f = formulas()
left = [(r, c) for r in range(sh.nrows) for c in range(sh.ncols) if str(v(r, c)).upper() in ('#DBF', '%NRCRT')]
check(not left, ('record markers left', left))
totals = [r for r in range(sh.nrows) if 'TOTAL' in [v(r, c) for c in range(min(3, sh.ncols))]]
for r in totals:
    for c in range(sh.ncols):
        if (r, c) in f and f[(r, c)].startswith('SUM('):
            data = [v(rr, c) for rr in range(r - 2, r)]
            check(all(isinstance(x, float) for x in data) and v(r, c) == sum(data), ('total', r, c, f[(r, c)], data, v(r, c)))
)"),
                  "");
    }
}

// ensureStartupTemplates writes the cash-book templates RegCasa.xls and ListPlat.xls into the
// folder. The second call below must write again only the one that was deleted.
TEST(XlsTemplates, StartupWritesOnlyMissingCashBookTemplates)
{
    TempDir dir;
    ensureStartupTemplates(dir.path());
    ASSERT_TRUE(std::filesystem::exists(dir / "RegCasa.xls"));
    ASSERT_TRUE(std::filesystem::exists(dir / "ListPlat.xls"));

    // A retouched copy stays as the town hall left it.
    std::filesystem::remove(dir / "ListPlat.xls");
    {
        // The edit is scoped so the workbook is saved and closed before ensureStartupTemplates
        // runs again.
        kadrela::xls::Workbook retouched = kadrela::xls::Workbook::load(dir / "RegCasa.xls");
        retouched.sheet(0).setText(0, 5, "retusat");
        retouched.save(dir / "RegCasa.xls");
    }
    ensureStartupTemplates(dir.path());
    // Reading "retusat" back shows that the present copy was not overwritten.
    EXPECT_EQ(kadrela::xls::Workbook::load(dir / "RegCasa.xls").sheet(0).text(0, 5), "retusat");
    EXPECT_TRUE(std::filesystem::exists(dir / "ListPlat.xls"));
}

// prepareTemplate returns the path to fill. BDBS is a persistent copy in the data folder under its
// own name; GRAD and CHITRAM are working copies in the app folder under numbered names.
TEST(XlsTemplates, PersistentAndWorkingCopies)
{
    TempDir data, app;
    const auto bdbs = prepareTemplate("BDBS", data.path(), app.path());
    EXPECT_EQ(bdbs, data / "BDBS.xls");
    // Renaming leaves BDBS.xls missing, so the next call must write it again. Passing "bdbs" in
    // lower case also shows that the name lookup ignores case.
    std::filesystem::rename(bdbs, data / "BDBS-vechi.xls");
    EXPECT_EQ(prepareTemplate("bdbs", data.path(), app.path()), data / "BDBS.xls");
    EXPECT_TRUE(std::filesystem::exists(data / "BDBS.xls")) << "a renamed copy is written again";

    const auto grad = prepareTemplate("GRAD", data.path(), app.path());
    EXPECT_EQ(grad, app / "GradRec0.xls");
    EXPECT_NO_THROW((void)kadrela::xls::Workbook::load(grad));
    // CHITRAM's working copy takes the "Rap" prefix and the first free number, 0, in an empty app
    // folder.
    EXPECT_EQ(prepareTemplate("CHITRAM", data.path(), app.path()), app / "Rap0.xls");
}

// The arrears list's working copy is named like the results ("Rap"): the result must not
// land on it, or deleting the working copy afterwards would delete the list.
TEST(XlsTemplates, ResultNeverReplacesTheTemplateBeingFilled)
{
    TempDir data, app;
    const auto working = prepareTemplate("CHITRAM", data.path(), app.path());
    ASSERT_EQ(working, app / "Rap0.xls");
    ScriptedInteraction interaction;
    ExportXLSModel model(app.path(), interaction);
    ASSERT_TRUE(model.OpenTemplate(working));
    model.SetMarkerText("#PERIOADA", "01.01.2013 - 31.03.2013");
    const auto result = model.SaveAndOpen();
    ASSERT_TRUE(result);
    // Rap0.xls is taken by the template, so the result moves on to Rap1.xls.
    EXPECT_EQ(*result, app / "Rap1.xls");
    // The working copy is removed before the result is read back, so the check below proves the
    // result is a separate file.
    std::filesystem::remove(working); // the list's clean-up
    EXPECT_EQ(kadrela::xls::Workbook::load(*result).sheet(0).text(1, 0), "01.01.2013 - 31.03.2013");
}

TEST(XlsTemplates, UnknownNamesAndKindsAreRefused)
{
    TempDir dir;
    // writeDefaultTemplate refuses an unknown template name with std::invalid_argument.
    EXPECT_THROW(writeDefaultTemplate("NUEXISTA", dir / "x.xls"), std::invalid_argument);
    // The kind must match the named template: REGCASA is accepted as "XLS" but refused as "MODEL",
    // while "grad" with "model" is accepted. Both the name and the kind are matched regardless of
    // case.
    EXPECT_THROW(writeEmbeddedResource("REGCASA", "MODEL", dir / "x.xls"), std::invalid_argument);
    EXPECT_NO_THROW(writeEmbeddedResource("REGCASA", "XLS", dir / "x.xls"));
    EXPECT_NO_THROW(writeEmbeddedResource("grad", "model", dir / "y.xls"));
    EXPECT_FALSE(std::filesystem::exists(dir / "z.xls"));
}

} // namespace
