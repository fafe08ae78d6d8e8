#pragma once
// "Operatiuni fara debit": a receipt or a payment out for a person without debit; the lines
// are typed as claim, details and amount, the document stored by "&Opereaza".

#include "app/ui/Session.h"
#include "collections/no_debit.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace kadrela::app {
class QtInteraction;
}

namespace kadrela::collections::ui {

class NoDebitWindow : public QDialog {
    Q_OBJECT
public:
    explicit NoDebitWindow(app::Session &session, QWidget *parent = nullptr);
    ~NoDebitWindow() override;
    std::optional<StoredNoDebit> stored() const { return m_stored; }

    QLineEdit *field(const QString &name) const;
    QComboBox *kindField() const { return m_kind; }
    QComboBox *claimField() const { return m_claim; }
    QTableWidget *grid() const { return m_grid; }
    QString totalText() const;

private:
    void showNumbering();
    void reloadClaims();
    void add();
    void remove();
    void fillGrid();
    void operate();

    app::Session &m_session;
    std::unique_ptr<app::QtInteraction> m_ui;
    std::unique_ptr<NoDebitDocument> m_doc;
    QComboBox *m_kind, *m_person, *m_claim;
    QLabel *m_seriesLabel, *m_total;
    QLineEdit *m_dateField, *m_series, *m_number, *m_name, *m_cnp, *m_address, *m_payer, *m_details, *m_amount;
    QTableWidget *m_grid;
    std::optional<StoredNoDebit> m_stored;
};

} // namespace kadrela::collections::ui
