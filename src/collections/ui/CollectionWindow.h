#pragma once
// The collection window "Incasari" of one household: the balance in three grids on the
// calculation date, the amounts typed in ACHITA, "&OPEREAZA" with its confirmation
// (OperareDialog), the receipt printed once stored. Every rule lives in CollectionDesk;
// the window only shows and forwards.

#include "app/ui/Session.h"
#include "collections/collection.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kadrela::app {
class QtInteraction;
}

namespace kadrela::collections::ui {

class CollectionWindow : public QDialog {
    Q_OBJECT
public:
    // Opens the household on today's date and holds it against other workstations. When
    // another one holds it, the message is shown and opened() is false. Throws
    // std::runtime_error when the household does not exist.
    CollectionWindow(app::Session &session, int64_t idgos, const std::string &locality, QWidget *parent = nullptr);
    ~CollectionWindow() override;

    bool opened() const { return m_opened; }
    CollectionDesk &desk() { return *m_desk; }
    QTableWidget *taxGrid() const { return m_taxes; }
    QTableWidget *debitGrid() const { return m_debits; }
    QTableWidget *claimGrid() const { return m_claims; }
    QLineEdit *dateField() const { return m_date; }
    QPushButton *button(const QString &caption) const;
    QString documentValueText() const;
    // The last document stored from this window and the PDF written for it, if any.
    std::optional<StoredDocument> lastStored() const { return m_lastStored; }
    app::Session &session() const { return m_session; }
    // The locality shown under "Localitatea".
    const std::string &locality() const { return m_locality; }
    // Sets the calculation date and shows the balance on it.
    void recomputeOn(base::Date date);

private:
    void reload();
    void amountEdited(QTableWidget *grid, int row, int column);
    void rowDoubleClicked(QTableWidget *grid, int row);
    void operate();
    void addClaim();
    void noDebit();
    // "&Istoric chitante" (the household's) or "Istoric chitante fara debit".
    void history(bool household);
    void updateValue();

    app::Session &m_session;
    std::unique_ptr<app::QtInteraction> m_ui;
    std::unique_ptr<CollectionDesk> m_desk;
    QLineEdit *m_date;
    QTableWidget *m_taxes, *m_debits, *m_claims;
    QLabel *m_total, *m_value;
    QList<QPushButton *> m_buttons;
    bool m_filling = false;
    bool m_opened = false;
    std::optional<StoredDocument> m_lastStored;
    std::string m_locality;
};

// The buttons of the collection window whose windows belong to the documents, above this
// library ("Certificat Fiscal PF", "Emitere Somatie si Titlu"): the program installs their
// actions once at start-up. A button without its action stays disabled, with a hint.
using CollectionWindowAction = std::function<void(CollectionWindow &window)>;
void setCollectionWindowAction(const QString &caption, CollectionWindowAction action);

} // namespace kadrela::collections::ui
