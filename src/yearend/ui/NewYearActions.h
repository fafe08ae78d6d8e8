#pragma once
// The new year's import from the windows: the offer at the first administrator login on an
// empty database (Session::importPreviousYear), the choice (ImportSelect), its dry run shown
// in NewYearReportWindow, and the import itself (ImportExec).

#ifndef Q_MOC_RUN
#include "yearend/new_year.h"
#endif

#include <QDialog>

#include <filesystem>

class QTabWidget;

namespace kadrela::app {
struct Session;
}

namespace kadrela::yearend::ui {

// What the import did or would do: one tab per table of the report (files, rolls, sales and
// purchases, balances carried, totals per group), the totals shown first.
class NewYearReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit NewYearReportWindow(const NewYearReport &report, QWidget *parent = nullptr);
    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs = nullptr;
};

// ImportSelect, with its dry run; on "&Am ales" the import under ImportExec. True when the
// import ran to the end; false when the person gave up or it failed (the failure shown: the
// data folder is then as it was and the next login offers the import again).
bool importPreviousYear(QWidget *parent, app::Session &session, const std::filesystem::path &oldDataFolder);

// Makes the first administrator login on an empty database offer the import.
void connectNewYear(QWidget *window, app::Session &session);

} // namespace kadrela::yearend::ui
