#pragma once
// "Registrul de casa": one day of the cash register book for all collectors or one, with the
// balance brought forward, the day's totals, the balance to carry and the check of the daily
// lines against the stored documents; the manual operations added, changed and deleted by
// grade; the day's page and the period summaries written as spreadsheets. The rules live in
// CashBook and the cash desk lists; this window shows and forwards.

#include "app/ui/Session.h"

#include <QDialog>

#include <memory>
#include <optional>

#ifndef Q_MOC_RUN
#include "base/date.h"
#include "collections/cash_book.h"
#endif

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrela::app {
class Grid;
class QtInteraction;
class RowsModel;
} // namespace kadrela::app

namespace kadrela::collections::ui {

class CashBookWindow : public QDialog {
    Q_OBJECT
public:
    CashBookWindow(app::Session &session, QWidget *parent = nullptr);
    ~CashBookWindow() override;

    // False when the window could not open (the message was shown).
    bool opened() const { return m_opened; }

    QLineEdit *dayField() const { return m_day; }
    QComboBox *collectorField() const { return m_collector; }
    app::Grid *grid() const { return m_grid; }
    app::RowsModel *rows() const { return m_rows; }
    QLabel *label(const QString &name) const;
    QPushButton *button(const QString &caption) const;
    const CashBookDay &day() const { return m_book; }

    // Filter again on the day and collector shown.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<std::string> chosenCollector() const;
    std::optional<CashBookLine> selectedLine() const;
    void addOperation();
    void modifyOperation();
    void deleteOperation();
    void printBook();
    // The button of a period summary (or "Lista plati"): the period window, then the list
    // written to a file of the application folder and opened with its program.
    void centralizer(const QString &caption);

    app::Session &m_session;
    std::unique_ptr<app::QtInteraction> m_ui;
    std::unique_ptr<CashBook> m_cashBook;
    QLineEdit *m_day;
    QComboBox *m_collector;
    app::Grid *m_grid;
    app::RowsModel *m_rows;
    QList<QLabel *> m_labels;
    QList<QPushButton *> m_buttons;
    CashBookDay m_book;
    bool m_opened = false;
    bool m_filtering = false;
    bool m_filterAgain = false;
};

// "Centralizator compensari" of the main menu: the period, then the accounting notes'
// summary written and opened.
void runCompensationSummary(QWidget *parent, app::Session &session);

} // namespace kadrela::collections::ui
