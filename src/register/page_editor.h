#pragma once
// The page shown in the register window for the current household, with its changed mark:
// edits mark the page, "Memoreaza modificarile" checks and saves it, "Anuleaza
// modificarile" reloads it, and leaving the page asks about unsaved changes.

#include "register/patrimony_pages.h"
#include "register/vehicle_details.h"
#include "storage/interaction.h"

#include <cstdint>
#include <optional>

namespace kadrela::reg {

class PageEditor {
public:
    // adminLocked: the administration lock (ADMINBLOCAT) read at start-up; while it is on,
    // no page change is stored. details, when given, is restricted to the household whenever
    // page 5 is loaded.
    PageEditor(const PatrimonyPages &pages, storage::Interaction &ui, bool adminLocked,
               VehicleDetails *details = nullptr);

    // Loads page 1 to 11 of the household and hides the changed mark.
    void load(int page, int64_t idgos, bool legalPerson);

    const PatrimonyPages &pages() const { return m_pages; }
    bool isLoaded() const { return m_values.page() != 0; }
    int page() const { return m_values.page(); }
    int64_t household() const { return m_idgos; }
    const PageValues &values() const { return m_values; }
    bool changed() const { return m_changed; } // the panel Modi{n} is visible

    // Edits as the controls make them; each marks the page as changed.
    void setNumber(std::string_view control, base::Decimal value);
    void setPosition(std::string_view control, int position);
    bool setText(std::string_view control, std::string_view item);
    void setChecked(std::string_view control, bool on);
    void setDate(std::string_view control, base::Date date);

    // "Memoreaza modificarile": the capacity check of page 5, every number fitting its column
    // (unfitValueRefusal), the administration lock (the page reloaded and "Nu puteti modifica !"
    // shown), page 11's balance check, then the row written under the household lock in one
    // transaction with its journal row (runLogged; another workstation holding the household
    // refuses it). True when the row was written. A refused page keeps its changed mark and
    // the values typed.
    bool store();

    // "Anuleaza modificarile": reload from the table.
    void discard();

    // Leaving the page for another entry of the list: unsaved changes are asked about
    // ("Date nememorate", DA stores, NU drops them).
    void leave();
    // Closing the window: as leave(), except under the lock, when the changes are dropped
    // without a question.
    void close();

private:
    void reload();

    const PatrimonyPages &m_pages;
    storage::Interaction &m_ui;
    bool m_adminLocked;
    VehicleDetails *m_details;
    PageValues m_values;
    int64_t m_idgos = 0;
    bool m_legalPerson = false;
    bool m_changed = false;
};

} // namespace kadrela::reg
