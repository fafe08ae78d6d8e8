#pragma once
// "Taxe / Amenzi": the window of one fee or fine of a household. The register's page 12
// opens it to add and modify, the cashier's desk to add ("Adauga o taxa/amenda"):
//
//     reg::ClaimWindow w(session, QStringLiteral("Adaugare Taxa / Amenda"), reg::prepareClaimForm(data),
//                        [&](reg::ClaimForm &form, storage::Interaction &ui) {
//                            return reg::addClaim(data, ui, household, form).has_value();
//                        }, this);
//     if (w.exec() == QDialog::Accepted) ...
//
// "&Memoreaza" hands the typed fields to `store` (which runs the checks and writes) and closes
// the window when it returns true.

#include <QDialog>

#include <string>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kadrela::app {
struct Session;
class NumberField;
} // namespace kadrela::app

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::reg {

struct ClaimForm;

class ClaimWindow : public QDialog {
    Q_OBJECT
public:
    using Store = std::function<bool(ClaimForm &form, storage::Interaction &ui)>;
    ClaimWindow(app::Session &session, const QString &title, const ClaimForm &form, Store store,
                QWidget *parent = nullptr);

    ClaimForm form() const;

    QLineEdit *dateField() const { return m_date; }
    QComboBox *claimBox() const { return m_claim; }
    QLineEdit *numberField() const;
    QLineEdit *explanationField() const { return m_explanation; }
    QLineEdit *currentField() const;
    QLineEdit *arrearsField() const;
    QLineEdit *reductionField() const;
    QPushButton *saveButton() const { return m_save; }

private:
    void loadClaimNames(const std::string &select);
    void fill(const ClaimForm &form);

    app::Session &m_session;
    Store m_store;
    QLineEdit *m_date = nullptr;
    QComboBox *m_claim = nullptr;
    app::NumberField *m_number = nullptr;
    QLineEdit *m_explanation = nullptr;
    app::NumberField *m_current = nullptr;
    app::NumberField *m_arrears = nullptr;
    app::NumberField *m_reduction = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::reg
