/*
 * Keeps one household's page open for editing. load reads the page and remembers the household and
 * person kind so that reload can read it again, and each setter writes into the held values and
 * raises the changed mark. store runs its checks in a fixed order before the row and its journal
 * entry are written. The mark is cleared by load, by a finished store, by the lock path, and by
 * leave whatever the answer.
 */
#include "register/page_editor.h"

#include "register/operation_log.h"
#include "register/page_entry.h"
#include "storage/admin_lock.h"

namespace kadrela::reg {

namespace {
const std::string kStoreTitle = "Modificare matricola";
}

PageEditor::PageEditor(const PatrimonyPages &pages, storage::Interaction &ui, bool adminLocked, VehicleDetails *details)
    : m_pages(pages), m_ui(ui), m_adminLocked(adminLocked), m_details(details)
{
}

void PageEditor::load(int page, int64_t idgos, bool legalPerson)
{
    m_values = m_pages.load(page, idgos, legalPerson);
    m_idgos = idgos;
    m_legalPerson = legalPerson;
    if (page == 5 && m_details)
        m_details->showHousehold(idgos);
    m_changed = false;
}

// Reads the page of the last load again, which drops every typed value.
void PageEditor::reload() { load(m_values.page(), m_idgos, m_legalPerson); }

void PageEditor::setNumber(std::string_view control, base::Decimal value)
{
    m_values.setNumber(control, value);
    m_changed = true;
}

void PageEditor::setPosition(std::string_view control, int position)
{
    m_values.setPosition(control, position);
    m_changed = true;
}

bool PageEditor::setText(std::string_view control, std::string_view item)
{
    // Text that is not an item of the list changes nothing, including the changed mark.
    if (!m_values.setText(control, item))
        return false;
    m_changed = true;
    return true;
}

void PageEditor::setChecked(std::string_view control, bool on)
{
    m_values.setChecked(control, on);
    m_changed = true;
}

void PageEditor::setDate(std::string_view control, base::Date date)
{
    m_values.setDate(control, date);
    m_changed = true;
}

bool PageEditor::store()
{
    if (!isLoaded())
        return false;
    if (const auto refusal = capacityRefusal(m_values)) {
        m_ui.fieldProblem(refusal->control, refusal->text);
        return false;
    }
    const HouseholdName household = householdName(m_pages.dataDir(), m_idgos);
    if (const auto refusal = unfitValueRefusal(m_values, household)) {
        m_ui.fieldProblem(refusal->control, refusal->text);
        return false;
    }
    // The lock is checked after the two value checks, so a wrong value is still reported under the
    // lock. Here the stored values replace the typed ones before the message is shown.
    if (m_adminLocked) {
        reload();
        m_ui.message(kStoreTitle, storage::kAdminLockedMessage,
                     storage::ButtonOk, storage::KindError);
        m_changed = false;
        return false;
    }
    if (const auto refusal = balanceRefusal(m_values)) {
        // The page stays marked: its values were not stored.
        m_ui.fieldProblem(refusal->control, refusal->text);
        return false;
    }
    // The household held against other workstations, the row and its journal row in one
    // transaction. The journal names the fields whose stored value changes.
    const PageValues stored = m_pages.load(m_values.page(), m_idgos, m_legalPerson);
    OperationLog entry;
    entry.operation = "Modificare pagina";
    entry.idgos = m_idgos;
    entry.satul = household.satul;
    entry.rol = household.rol;
    entry.before = "pagina " + std::to_string(m_values.page()) + ":";
    for (const auto &f : m_values.definition().fields) {
        const std::string was = pageFieldText(stored, f);
        const std::string now = pageFieldText(m_values, f);
        if (was == now)
            continue;
        entry.before += " " + f.field + "=" + was;
        entry.after += (entry.after.empty() ? "" : " ") + f.field + "=" + now;
    }
    bool written = false;
    // If runLogged refuses, the page keeps its mark and its typed values. written carries save's
    // row count out of the lambda, because the lambda's return value goes to runLogged.
    if (!runLogged(m_pages.dataDir(), m_ui, kStoreTitle, entry, [&] {
            const int64_t rows = m_pages.save(m_values, m_idgos);
            written = rows > 0;
            return rows;
        }))
        return false;
    // Zero rows still clear the mark, but store then returns false.
    m_changed = false;
    return written;
}

void PageEditor::discard()
{
    if (isLoaded())
        reload();
}

void PageEditor::leave()
{
    if (!m_changed)
        return;
    if (m_ui.message("Date nememorate", "Ati facut modificari in pagina si nu le-ati memorat!\rDoriti sa le memorati?",
                     storage::ButtonsDaNu, storage::KindWarning)
        == storage::ResultDa)
        store();
    // The mark is cleared whichever button was pressed and whether or not store succeeded.
    m_changed = false;
}

void PageEditor::close()
{
    if (m_adminLocked) {
        m_changed = false;
        return;
    }
    leave();
}

} // namespace kadrela::reg
