#pragma once
// "Operare": the confirmation of the collection window's pending document, its kind,
// number, date and payer, with its lines and their correction ("Detalii / Modificari").
// Every rule lives in CollectionDesk; the dialog only shows and forwards.

// moc cannot read <compare>, which the domain headers include; it needs none of their types.
#ifndef Q_MOC_RUN
#include "collections/collection.h"
#endif

#include <QDialog>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace kadrela::app {
class QtInteraction;
struct Session;
} // namespace kadrela::app

namespace kadrela::collections::ui {

class OperareDialog : public QDialog {
    Q_OBJECT
public:
    OperareDialog(CollectionDesk &desk, app::Session &session, QWidget *parent = nullptr);
    ~OperareDialog() override;
    std::optional<StoredDocument> stored() const { return m_stored; }

    QComboBox *kindField() const { return m_kind; }
    QLineEdit *numberField() const { return m_number; }
    QLineEdit *payerField() const { return m_payer; }
    QTableWidget *grid() const { return m_grid; }

private:
    void fillGrid();
    void kindChanged();
    void details();
    void confirm();

    CollectionDesk &m_desk;
    app::Session &m_session;
    std::unique_ptr<app::QtInteraction> m_ui;
    QTableWidget *m_grid;
    QComboBox *m_kind;
    QLineEdit *m_series, *m_number, *m_payer;
    std::optional<StoredDocument> m_stored;
};

} // namespace kadrela::collections::ui
