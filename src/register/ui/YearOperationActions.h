#pragma once
// The actions of page 12's buttons. The register window runs them through its hooks
// (RegisterWindow::defaultYearOperationHooks) with the household shown and the IDDAT or IDDEB
// selected in its grids.
//
// Each opens its window on `parent` and reports problems there; the balloons "Nu aveti ce
// modifica!" / "Nu aveti ce sterge!" go to the parent's child named "TaxeGrid" or "DebitGrid".
// They return what they added, or whether they changed anything.

#include "register/household_record.h"

#include <cstdint>
#include <optional>

class QWidget;

namespace kadrela::app {
struct Session;
}

namespace kadrela::reg {

std::optional<int64_t> addTaxOrFine(app::Session &session, QWidget *parent, const Household &household);
bool modifyTaxOrFine(app::Session &session, QWidget *parent, std::optional<int64_t> iddat);
bool deleteTaxOrFine(app::Session &session, QWidget *parent, std::optional<int64_t> iddat);

// The debit window keeps its last group and category between uses within the run.
std::optional<int64_t> addDebitChange(app::Session &session, QWidget *parent, const Household &household);
bool modifyDebitChange(app::Session &session, QWidget *parent, std::optional<int64_t> iddeb, bool legalPerson);
bool deleteDebitChange(app::Session &session, QWidget *parent, std::optional<int64_t> iddeb);

} // namespace kadrela::reg
