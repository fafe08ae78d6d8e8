#pragma once
// Page 12 of the patrimony window, "Taxe si impozite in timpul anului": the household's fees
// and fines (" > Amenzi si taxe") and its debit changes (" > Debite in timpul anului"), each
// with "Adauga", "Modifica" (also a double click) and "Sterge", disabled under the
// administration lock. The patrimony window places the panel on its page 12 and calls
// showHousehold whenever the current household changes.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace kadrela::app {
struct Session;
class Grid;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::reg {

struct ClaimHousehold;
struct Household;

class YearOperationsPanel : public QWidget {
    Q_OBJECT
public:
    explicit YearOperationsPanel(app::Session &session, QWidget *parent = nullptr);

    // The household shown (nullopt: none, the lists are empty); legalPerson selects the
    // buildings page of the debit window.
    void showHousehold(const ClaimHousehold *household, bool legalPerson);
    void reload();

    app::Grid *claimsGrid() const { return m_claimsGrid; }
    app::Grid *debitsGrid() const { return m_debitsGrid; }
    // "Adauga", "Modifica", "Sterge" of either list.
    QPushButton *claimButton(const QString &caption) const;
    QPushButton *debitButton(const QString &caption) const;

    void addClaim();
    void modifyClaim();
    void deleteClaim();
    void addDebit();
    void modifyDebit();
    void deleteDebit();

signals:
    // A row was added, changed or deleted.
    void changed();

private:
    std::optional<int64_t> currentClaim() const;
    std::optional<int64_t> currentDebit() const;
    void reloadSelecting(std::optional<int64_t> iddat, std::optional<int64_t> iddeb);
    Household household() const;

    app::Session &m_session;
    // The household shown: IDGOS 0 when none.
    int64_t m_idgos = 0;
    std::string m_satul, m_rol;
    bool m_legalPerson = false;
    app::Grid *m_claimsGrid = nullptr;
    app::Grid *m_debitsGrid = nullptr;
    app::RowsModel *m_claimsModel = nullptr;
    app::RowsModel *m_debitsModel = nullptr;
    std::vector<int64_t> m_claimIds;
    std::vector<int64_t> m_debitIds;
    QList<QPushButton *> m_claimButtons;
    QList<QPushButton *> m_debitButtons;
};

} // namespace kadrela::reg
