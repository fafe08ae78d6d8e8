/*
 * Maps the register's list entries to page numbers and switches the page shown. Entry 0 is page 0,
 * entry 1 is the heading and is refused, and entries 2 to 13 are pages 1 to 12. choose leaves the
 * editor's loaded page first, then updates the shown page and clears page 12's data. Finally it
 * loads either a patrimony page through the editor or the year's operations through
 * PatrimonyPages.
 */
#include "register/register_navigation.h"

#include <array>

namespace kadrela::reg {

namespace {

using namespace std::string_view_literals;

constexpr std::array kEntries{
    "Identificare gospodarie"sv,
    "   Categorii de taxe"sv,
    "   - teren extravilan"sv,
    "   - cladiri"sv,
    "   - cladiri anexe"sv,
    "   - teren intravilan"sv,
    "   - mijloace de transport"sv,
    "   - vehicule neinmatriculate"sv,
    "   - alte taxe"sv,
    "   - auto.transp.peste 12 tone"sv,
    "   - auto combinatii peste 12 t"sv,
    "   - mijloace transport pe apa"sv,
    "   - Restante"sv,
    "Taxe si impozite in timpul anului"sv,
};

} // namespace

std::span<const std::string_view> navigationEntries() { return kEntries; }

std::optional<int> pageOfEntry(int entry)
{
    if (entry == 0)
        return 0;
    // For example, entry 13 gives page 12, while entry 14 or a negative entry gives nullopt.
    if (entry >= 2 && entry < int(kEntries.size()))
        return entry - 1;
    return std::nullopt;
}

std::pair<std::string, std::string> pageHeader(const Household &household)
{
    return {household.satul, household.numep + ", nr.ROL: " + household.rol};
}

bool PageNavigator::choose(int entry, const std::optional<Household> &current)
{
    const auto page = pageOfEntry(entry);
    if (!page)
        return false;
    // Leaving comes before the switch, so the page being left is settled while it is still the one
    // loaded.
    if (m_editor.isLoaded())
        m_editor.leave();
    m_shown = *page;
    // Page 12's data is dropped on every switch, even without a household, so an earlier
    // household's rows are never shown.
    m_year.reset();
    if (!current)
        return true;
    if (isPatrimonyPage(*page))
        m_editor.load(*page, current->idgos, current->legalPerson());
    else if (*page == 12)
        m_year = m_pages.loadYearOperations(current->idgos);
    return true;
}

} // namespace kadrela::reg
