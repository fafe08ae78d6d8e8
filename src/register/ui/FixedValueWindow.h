#pragma once
// "Taxe cu valoare fixa": the window of the two whole-locality operations, and the two
// operations as the register window and the main menu run them:
//
//     reg::runFixedQuantity(session, localityField, this);   // "Adauga la Alte taxe o cantitate fi&xa"
//     reg::runAddTaxToAll(session, localityField, this);     // "Adauga o taxa la to&ti"
//
// The amount and the check box keep their values between uses.

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kadrela::app {
struct Session;
}

namespace kadrela::reg {

struct FixedValueWindow;
struct FixedValueChoice;

class FixedValueDialog : public QDialog {
    Q_OBJECT
public:
    FixedValueDialog(const FixedValueWindow &mode, QWidget *parent = nullptr);

    FixedValueChoice choice() const;
    QComboBox *taxBox() const { return m_tax; }
    QLineEdit *amountField() const { return m_amount; }
    QCheckBox *housesOnlyBox() const { return m_housesOnly; }
    QPushButton *addButton() const { return m_add; }

private:
    QComboBox *m_tax = nullptr;
    QLineEdit *m_amount = nullptr;
    QCheckBox *m_housesOnly = nullptr;
    QPushButton *m_add = nullptr;
};

// Each returns the number of households changed, nullopt when it did not run.
std::optional<int64_t> runFixedQuantity(app::Session &session, const std::string &locality, QWidget *parent);
std::optional<int64_t> runAddTaxToAll(app::Session &session, const std::string &locality, QWidget *parent);

} // namespace kadrela::reg
