#pragma once
// "Administrator program": the town hall's data and the council's tax levels, page by page
// as the constants' catalogue describes them, the localities, the users, the server and
// backup paths and the templates. "Salveaza pagina" saves the page shown and stays (Enter on
// a page's last field presses it); "Salveaza si inchide" saves all; closing with edits not saved
// asks "Date nememorate" first (DA saves, NU drops them, RENUNT stays); closing always reloads
// the settings. Under the administration lock a banner says so and the fields are read-only.
// It opens at a size that leaves room for a taskbar on a 1366x768 screen and can be resized.

#include "app/ui/ScreenFit.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimeEdit;

namespace kadrela::app {
struct Session;
class Grid;
class RowsModel;
class UserAdministrationPanel;
} // namespace kadrela::app

namespace kadrela::storage {

class SettingsStore;

class AdministratorWindow : public QDialog {
    Q_OBJECT
public:
    explicit AdministratorWindow(app::Session &session, QWidget *parent = nullptr);
    ~AdministratorWindow() override;

    QListWidget *navigation() const { return m_navigation; }
    QStackedWidget *pages() const { return m_pages; }
    // The field of a constant or a switch, by its name ("EC1ZA", "ComboBox3", "PreviewC").
    QWidget *field(const QString &name) const { return m_fields.value(name.toUpper()); }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *savePageButton() const { return m_savePage; }
    QPushButton *cancelButton() const { return m_cancel; }
    app::Grid *localitiesGrid() const { return m_localitiesGrid; }
    QPushButton *localityButton(const QString &caption) const;
    app::UserAdministrationPanel *users() const { return m_users; }
    // Shows the page of that navigation entry (its row in the list).
    void showEntry(int row);
    // Whether a field differs from what the window showed when it opened.
    bool hasUnsavedChanges() const;
    QLabel *lockBanner() const { return m_lockBanner; }

    // Height kept free below the window for a taskbar the screen's work area may not count.
    static constexpr int TaskbarAllowance = app::TaskbarAllowance;

public slots:
    void reject() override;

protected:
    void done(int r) override;

private:
    QWidget *buildGeneralPage();
    QWidget *buildZonesPage();
    QWidget *buildConstantsPage(int page);
    QWidget *constantField(const std::string &name, QWidget *parent);
    void addRateRow(QWidget *page, const char *prefix);
    void fillFields();
    // The fields' values into `settings`: all of them, or only those on `page`.
    void storeFields(SettingsStore &settings, const QWidget *page = nullptr) const;
    void save();
    void savePage();
    void reloadLocalities(int64_t selectId = 0);
    void addLocality();
    void modifyLocality();
    void deleteLocality();
    void showPaths();
    void endProgram();
    void applyLock();
    void fitToScreen();
    QStringList fieldState() const;

    app::Session &m_session;
    QListWidget *m_navigation = nullptr;
    QStackedWidget *m_pages = nullptr;
    QHash<QString, QWidget *> m_fields; // upper-cased names
    QLineEdit *m_serverPath = nullptr;
    QLineEdit *m_backupPath = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_savePage = nullptr;
    QPushButton *m_cancel = nullptr;
    app::Grid *m_localitiesGrid = nullptr;
    app::RowsModel *m_localitiesModel = nullptr;
    std::vector<int64_t> m_localityIds;
    QHash<QString, QPushButton *> m_localityButtons;
    app::UserAdministrationPanel *m_users = nullptr;
    QLabel *m_lockBanner = nullptr;
    QStringList m_shownState; // fieldState() as the window opened
};

} // namespace kadrela::storage
