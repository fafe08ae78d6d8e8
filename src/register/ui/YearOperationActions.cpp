/*
 * Runs the add, modify and delete actions for a household's fees and fines and for its debit
 * changes. Add and modify open a ClaimWindow or DebitChangeWindow whose save callback makes the
 * storage call. They report success only when that window ends Accepted. Modify first reads the
 * stored row inside runOperation, and delete goes to storage without a window. Both report a
 * missing selection on the named grid instead. lastChoices keeps the debit window's group and
 * category across calls.
 */
#include "register/ui/YearOperationActions.h"

#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "register/claims.h"
#include "register/debit_changes.h"
#include "register/patrimony_pages.h"
#include "register/ui/ClaimWindow.h"
#include "register/ui/DebitChangeWindow.h"

namespace kadrela::reg {

namespace {

struct LastChoices {
    // Starting group and category for the first debit window of a run.
    std::string group = "Impozit pe cladiri";
    std::string category = "Cumparare";
};
LastChoices &lastChoices()
{
    // Function-local static: created on first use and shared by every addDebitChange call until
    // the program ends.
    static LastChoices last;
    return last;
}

} // namespace

std::optional<int64_t> addTaxOrFine(app::Session &session, QWidget *parent, const Household &household)
{
    const std::filesystem::path data = session.dataFolder();
    std::optional<int64_t> added;
    const ClaimHousehold who{household.idgos, household.satul, household.rol};
    ClaimWindow w(session, QString::fromLatin1(kClaimAddTitle), prepareClaimForm(data),
                  [&](ClaimForm &form, storage::Interaction &ui) {
                      // Each save attempt overwrites added; the window closes only when the
                      // callback returns true.
                      added = addClaim(data, ui, who, form);
                      return added.has_value();
                  },
                  parent);
    // An id is returned only when the window ended Accepted.
    return w.exec() == QDialog::Accepted ? added : std::nullopt;
}

bool modifyTaxOrFine(app::Session &session, QWidget *parent, std::optional<int64_t> iddat)
{
    app::QtInteraction ui(parent);
    const std::filesystem::path data = session.dataFolder();
    std::optional<StoredClaim> stored;
    // A failure inside runOperation makes the action return false without opening the window.
    if (!app::runOperation(ui, "Eroare", [&] {
            if (iddat)
                stored = readClaim(data, *iddat);
        }))
        return false;
    // stored stays empty when no IDDAT is selected, so the callback below dereferences iddat only
    // when it holds a value.
    if (!stored) {
        ui.fieldProblem(kClaimsGrid, "Nu aveti ce modifica!");
        return false;
    }
    ClaimWindow w(session, QString::fromLatin1(kClaimModifyTitle), claimFormFrom(*stored),
                  [&](ClaimForm &form, storage::Interaction &dialogUi) { return modifyClaim(data, dialogUi, *iddat, form); },
                  parent);
    return w.exec() == QDialog::Accepted;
}

bool deleteTaxOrFine(app::Session &session, QWidget *parent, std::optional<int64_t> iddat)
{
    app::QtInteraction ui(parent);
    if (!iddat) {
        ui.fieldProblem(kClaimsGrid, "Nu aveti ce sterge!");
        return false;
    }
    // No window here: the deletion goes straight to storage through ui.
    return app::runOperation(ui, "Eroare", [&] { return deleteClaim(session.dataFolder(), ui, *iddat); });
}

std::optional<int64_t> addDebitChange(app::Session &session, QWidget *parent, const Household &household)
{
    const std::filesystem::path data = session.dataFolder();
    const int64_t idgos = household.idgos;
    // The same person type goes both to the window and to addDebit.
    const bool legal = household.legalPerson();
    std::optional<int64_t> added;
    LastChoices &last = lastChoices();
    DebitChangeWindow w(session, QString::fromLatin1(kDebitAddTitle),
                        prepareDebitForm(pageDefaultsFrom(session.settings), last.group, last.category), legal,
                        [&](DebitForm &form, storage::Interaction &ui) {
                            added = addDebit(data, ui, idgos, legal, form);
                            return added.has_value();
                        },
                        parent);
    const int result = w.exec();
    // Read after exec whether the window was accepted or cancelled, so even a cancelled window's
    // choices carry over to the next add.
    last.group = w.form().group;
    last.category = w.form().category;
    return result == QDialog::Accepted ? added : std::nullopt;
}

bool modifyDebitChange(app::Session &session, QWidget *parent, std::optional<int64_t> iddeb, bool legalPerson)
{
    app::QtInteraction ui(parent);
    const std::filesystem::path data = session.dataFolder();
    std::optional<StoredDebit> stored;
    if (!app::runOperation(ui, "Eroare", [&] {
            if (iddeb)
                stored = readDebit(data, *iddeb);
        }))
        return false;
    // As in modifyTaxOrFine, an empty iddeb leaves stored empty and the action ends here.
    if (!stored) {
        ui.fieldProblem(kDebitGrid, "Nu aveti ce modifica!");
        return false;
    }
    DebitChangeWindow w(session, QString::fromLatin1(kDebitModifyTitle),
                        debitFormFrom(*stored, pageDefaultsFrom(session.settings)), legalPerson,
                        [&](DebitForm &form, storage::Interaction &dialogUi) {
                            return modifyDebit(data, dialogUi, *iddeb, legalPerson, form);
                        },
                        parent);
    return w.exec() == QDialog::Accepted;
}

bool deleteDebitChange(app::Session &session, QWidget *parent, std::optional<int64_t> iddeb)
{
    app::QtInteraction ui(parent);
    if (!iddeb) {
        ui.fieldProblem(kDebitGrid, "Nu aveti ce sterge!");
        return false;
    }
    return app::runOperation(ui, "Eroare", [&] { return deleteDebit(session.dataFolder(), ui, *iddeb); });
}

} // namespace kadrela::reg
