#pragma once
// "Rara de Zezezede": the household register window. The navigation list on the left
// chooses the identification page (the filtered households with their add, modify and
// delete), one of the eleven patrimony pages of the current household, or its operations
// of the year; under the list stand the transfer buttons and "Calcul detaliat". Every rule
// lives in the headless register, pages, transfer and explanation: the window lays out their
// fields and forwards the person's actions.

// moc cannot read <compare>, which the domain headers include; it needs none of their types.
#ifndef Q_MOC_RUN
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/page_editor.h"
#include "register/patrimony_pages.h"
#include "register/register_navigation.h"
#include "register/transfer.h"
#include "register/ui/RoutedInteraction.h"
#include "register/vehicle_details.h"
#endif

#include <QDialog>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kadrela::app {
struct Session;
class Grid;
class RowsModel;
class ResultSetModel;
class UpperField;
} // namespace kadrela::app

namespace kadrela::reg::ui {

class PatrimonyPageWidget;

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    // automatic: opened by the daily automatic update; the window transfers every locality
    // to payment 3 seconds after it opens, without questions, and closes.
    RegisterWindow(app::Session &session, QWidget *parent = nullptr, bool automatic = false);
    ~RegisterWindow() override;

    // The add, modify and delete of page 12's taxes and fines and debit changes, and the two
    // buttons "Adauga la Alte taxe o cantitate fi&xa" and "Adauga o taxa la to&ti". By default
    // they run the shared operations of the year (YearOperationActions.h, FixedValueWindow.h);
    // a hook set empty leaves its button disabled. Modify and delete receive the IDDAT or
    // IDDEB selected in the grid (nullopt when the list is empty) and return whether they
    // changed anything; add returns the ID it added; the two whole-locality operations
    // receive the locality chosen in "SatCombo".
    using AddHook = std::function<std::optional<int64_t>(RegisterWindow &, const Household &)>;
    using RowHook = std::function<bool(RegisterWindow &, const Household &, std::optional<int64_t>)>;
    using LocalityHook = std::function<void(RegisterWindow &, const std::string &locality)>;
    struct YearOperationHooks {
        AddHook addTaxOrFine;
        RowHook modifyTaxOrFine, deleteTaxOrFine;
        AddHook addDebitChange;
        RowHook modifyDebitChange, deleteDebitChange;
        LocalityHook fixedQuantityToOtherTaxes, taxToEveryone;
    };
    static YearOperationHooks defaultYearOperationHooks();
    static void setYearOperationHooks(YearOperationHooks hooks);

    // Chooses an entry of the navigation list as a click does.
    void chooseEntry(int entry);
    int shownPage() const { return m_navigator.shownPage(); }
    // Shows the register's state again (after an operation outside the window changed it).
    void refresh();

    app::Session &session() { return m_session; }
    HouseholdRegister &householdRegister() { return m_register; }
    PageEditor &pageEditor() { return m_editor; }
    storage::Interaction &interaction() { return m_ui; }
    PatrimonyPageWidget *pageWidget(int page) const;
    QListWidget *navigation() const { return m_navigation; }

protected:
    void reject() override;     // "Inchide", Esc, the close box
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildIdentificationPage();
    QWidget *buildYearPage();
    QWidget *buildVehicleDetails();
    void showRegister(bool rebuildGrid);
    void showPage();
    void showYearOperations(std::optional<int64_t> selectTax = std::nullopt, std::optional<int64_t> selectDebit = std::nullopt);
    std::optional<int64_t> selectedTax() const;
    std::optional<int64_t> selectedDebit() const;
    void runLocalityOperation(LocalityHook YearOperationHooks::*hook);
    void showVehicleDetails();
    void gridClicked(int row);
    void addHousehold();
    void modifyHousehold();
    void deleteHousehold();
    void transferHousehold();
    void transferAll(bool automatic);
    void explain();
    // Enables a button that changes data when the window has it and the administration is
    // not locked; a disabled one says why in its hint.
    void enableUnlessLocked(QPushButton *button, bool available) const;
    void settleShownPage();
    void storePage();
    void discardPage();
    void vehicleDetailDialog(bool modify);

    app::Session &m_session;
    RoutedInteraction m_ui;
    LocalityList m_localities;
    PatrimonyPages m_pages;
    HouseholdRegister m_register;
    VehicleDetails m_details;
    PageEditor m_editor;
    PageNavigator m_navigator;
    Transfer m_transfer;
    bool m_adminLocked = false;
    bool m_automatic = false;
    bool m_automaticStarted = false;
    bool m_showing = false;
    std::string m_gridFilter; // the filter the grid was built for
    bool m_gridStale = true;  // the households changed under the grid

    QListWidget *m_navigation = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_headerLocality = nullptr;
    QLabel *m_headerName = nullptr;
    QComboBox *m_locality = nullptr;
    app::UpperField *m_roll = nullptr;
    app::UpperField *m_name = nullptr;
    app::Grid *m_grid = nullptr;
    app::RowsModel *m_gridModel = nullptr;
    QLineEdit *m_cnp = nullptr, *m_address = nullptr, *m_type = nullptr, *m_noIncreases = nullptr;
    QLabel *m_noIncreasesLabel = nullptr;
    QCheckBox *m_scclad = nullptr, *m_sccc = nullptr, *m_scti = nullptr, *m_scauto = nullptr;
    QLineEdit *m_scte = nullptr;
    QPlainTextEdit *m_remarks = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_add = nullptr, *m_modify = nullptr, *m_delete = nullptr;
    QVector<QPushButton *> m_underList;
    QVector<PatrimonyPageWidget *> m_pageWidgets; // pages 1..11 at index 0..10
    app::Grid *m_details_grid = nullptr;
    app::RowsModel *m_detailsModel = nullptr;
    app::Grid *m_taxesGrid = nullptr, *m_debitGrid = nullptr;
    app::RowsModel *m_taxesModel = nullptr, *m_debitModel = nullptr;
    std::vector<int64_t> m_taxIds, m_debitIds; // IDDAT, IDDEB of the rows listed
    QVector<QPushButton *> m_yearButtons;
};

// Opens the register from the main menu ("Gospodarii -Roluri-").
void openRegister(app::Session &session, QWidget *parent);

} // namespace kadrela::reg::ui
