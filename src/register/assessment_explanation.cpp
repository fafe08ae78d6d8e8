/*
 * Builds the detailed, line-by-line assessment of one household and renders it as text.
 * explainAssessment loads the household's rows, attaches a trace and runs assessHousehold on them
 * without posting. It then walks the trace's sections in order and keeps each matching row in its
 * whole-lei stored form, together with the notes the routines wrote for it. Rows with nothing
 * declared are only counted. text() prints the exemptions, then each row under its group heading,
 * then the group totals from totals(), then the count of quiet rows.
 */
#include "register/assessment_explanation.h"

#include "register/transfer.h"
#include "storage/settings_store.h"

#include <algorithm>

namespace kadrela::reg {

using base::Decimal;

namespace {

// A row counts as declared when it has notes or any nonzero amount, quantity or arrears. REDUC and
// REDUCP are not consulted.
bool declared(const AssessmentRow &r, const std::vector<std::string> &notes)
{
    return !notes.empty() || !r.suma.isZero() || !r.suma2.isZero() || !r.cant.isZero() || !r.rest.isZero()
        || !r.restini.isZero();
}

std::string lei(Decimal d) { return d.toString(0); }

} // namespace

std::vector<AssessmentExplanation::GroupTotal> AssessmentExplanation::totals() const
{
    std::vector<GroupTotal> out;
    for (const auto &e : rows) {
        // Groups keep the order of their first appearance, and a group met again later is added
        // into that first entry.
        auto it = std::find_if(out.begin(), out.end(), [&](const GroupTotal &t) { return t.group == e.row.grupa; });
        if (it == out.end()) {
            out.push_back({e.row.grupa, {}, {}});
            it = out.end() - 1;
        }
        it->suma += e.row.suma;
        it->reduc += e.row.reduc;
    }
    return out;
}

std::string AssessmentExplanation::text() const
{
    const Household &h = household;
    std::string out = "Calcul detaliat al impozitelor si taxelor pe anul " + std::to_string(kFiscalYear) + "\n";
    out += h.numep + ", nr.ROL: " + h.rol + ", " + h.satul + " (" + (h.legalPerson() ? "persoana juridica" : "persoana fizica")
        + ")\n";
    std::vector<std::string> exempt;
    if (h.scclad)
        exempt.emplace_back("cladiri, cladiri anexe");
    if (h.sccc)
        exempt.emplace_back("teren curti - constructii");
    if (h.scti)
        exempt.emplace_back("teren intravilan");
    if (h.scauto)
        exempt.emplace_back("mijloace de transport");
    if (h.scte != 0)
        exempt.push_back("teren extravilan " + std::to_string(h.scte) + " lei");
    if (!exempt.empty()) {
        out += "Scutiri:";
        for (size_t i = 0; i < exempt.size(); ++i)
            out += (i ? ", " : " ") + exempt[i];
        out += "\n";
    }
    std::string group;
    for (const auto &e : rows) {
        const AssessmentRow &r = e.row;
        // A heading is written whenever the group differs from the previous row's, so consecutive
        // rows of one group share a single heading.
        if (r.grupa != group) {
            group = r.grupa;
            out += "\n" + group + "\n";
        }
        out += "  " + r.denum + "\n";
        for (const auto &n : e.notes)
            out += "      " + n + "\n";
        std::string line = "      Suma anului: " + lei(r.suma2) + " lei";
        // setAssessed keeps SUMA above SUMA2 by whatever was there before recalculation. For
        // example, SUMA 120 and SUMA2 100 print "100 lei" followed by the 120 lei in brackets.
        if (r.suma != r.suma2)
            line += " (cu cele incasate inainte de recalculare: " + lei(r.suma) + " lei)";
        // A blank quantity is one that was null in the table or lay outside what DECIMAL(9,4)
        // holds; it prints as "-".
        out += line + ", cantitate " + (r.cantBlank ? std::string("-") : r.cant.toString()) + " " + r.um + "\n";
        if (!r.reduc.isZero() || !r.reducp.isZero())
            out += "      Bonificatie " + lei(r.reducp) + " %: " + lei(r.reduc) + " lei\n";
        if (!r.restini.isZero() || !r.rest.isZero())
            out += "      Restanta: " + lei(r.restini) + " lei, neachitat " + lei(r.rest) + " lei\n";
    }
    out += "\nTotal pe grupe:\n";
    Decimal all;
    for (const auto &t : totals()) {
        out += "  " + t.group + ": " + lei(t.suma) + " lei";
        if (!t.reduc.isZero())
            out += " (bonificatie la plata integrala " + lei(t.reduc) + " lei)";
        out += "\n";
        all += t.suma;
    }
    out += "  Total: " + lei(all) + " lei\n";
    if (quietRows > 0)
        out += "\n" + std::to_string(quietRows) + " alte linii de impunere nu au nimic declarat (0 lei).\n";
    return out;
}

AssessmentExplanation explainAssessment(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                        const PatrimonyPages &pages, const Household &household)
{
    const AssessmentConstants constants = AssessmentConstants::from(settings);
    AssessmentTrace trace;
    AssessmentRows rows = AssessmentRows::load(dataDir, HouseholdContext::of(household));
    // The trace must be set before the routines run, because each write() hands it the notes
    // gathered since the previous write.
    rows.setTrace(&trace);
    assessHousehold(pages, constants, household, rows);

    AssessmentExplanation out;
    out.household = household;
    for (const auto &section : trace.sections()) {
        // The lookup uses the section's group and description, and sections without a row are
        // skipped. storedForm rounds the row exactly as post would.
        const AssessmentRow *row = rows.find(section.group, section.description);
        if (!row)
            continue;
        const AssessmentRow stored = AssessmentRows::storedForm(*row);
        if (declared(stored, section.notes))
            out.rows.push_back({stored, section.notes});
        else
            ++out.quietRows;
    }
    return out;
}

} // namespace kadrela::reg
