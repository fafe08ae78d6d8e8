#pragma once
// The register window's navigation list: the identification page, a heading that cannot be
// chosen, the eleven patrimony pages and the operations of the year. Choosing an entry
// first settles the unsaved changes of the page shown, then loads the chosen page for the
// current household.

#include "register/household_record.h"
#include "register/page_editor.h"
#include "register/patrimony_pages.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kadrela::reg {

// The fourteen entries, in list order.
std::span<const std::string_view> navigationEntries();

// The page an entry shows: 0 the identification page, 1 to 12 the pages of the roll;
// nullopt for the heading "   Categorii de taxe" and for an index outside the list.
std::optional<int> pageOfEntry(int entry);

// The header above every page but the identification page: the locality, then the name,
// ", nr.ROL: " and the roll.
std::pair<std::string, std::string> pageHeader(const Household &household);

class PageNavigator {
public:
    PageNavigator(PageEditor &editor, const PatrimonyPages &pages) : m_editor(editor), m_pages(pages) {}

    int shownPage() const { return m_shown; }

    // Chooses an entry for the current household (nullopt when the register shows none).
    // The heading does nothing. Otherwise a changed patrimony page is asked about ("Date
    // nememorate"), and the chosen page is loaded unless there is no household. Returns
    // whether the entry was taken.
    bool choose(int entry, const std::optional<Household> &current);

    // Page 12 of the current household, once chosen.
    const std::optional<YearOperations> &yearOperations() const { return m_year; }

private:
    PageEditor &m_editor;
    const PatrimonyPages &m_pages;
    int m_shown = 0;
    std::optional<YearOperations> m_year;
};

} // namespace kadrela::reg
