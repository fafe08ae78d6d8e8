#pragma once
// "Alegeti un ROL": a locality and one of its taxpayers. For a new debit confirmation a
// further panel takes the confirmation's particulars; its "Am ales" adds the confirmation.
// The fields keep their values between uses while the program runs, except the amount, the
// forwarding address number and the recipient, which start empty each time.

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrela::documents {
struct Taxpayer;
}

namespace kadrela::documents::ui {

class ChooseRollWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Taxpayer, Confirmation };
    ChooseRollWindow(std::filesystem::path dataDir, Mode mode, const QString &caption, QWidget *parent = nullptr);

    // After acceptance: the taxpayer chosen (both modes) and the new IDCONF (confirmation).
    const Taxpayer *taxpayer() const { return m_taxpayer.get(); }
    std::optional<int64_t> confirmation() const { return m_idconf; }

    QComboBox *localityField() const { return m_locality; }
    QComboBox *taxpayerField() const { return m_taxpayerBox; }
    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *borderouField() const { return m_borderou; }
    QLineEdit *addressNumberField() const { return m_addressNumber; }
    QLineEdit *recipientField() const { return m_recipient; }
    QLineEdit *recipientLocalityField() const { return m_recipientLocality; }
    QLineEdit *recipientAddressField() const { return m_recipientAddress; }
    QComboBox *classificationField() const { return m_classification; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    void fillTaxpayers();
    void choose();
    void remember();
    void editNumber();

    std::filesystem::path m_dataDir;
    Mode m_mode;
    std::vector<int64_t> m_taxpayers; // IDGOS of the list's entries
    std::shared_ptr<const Taxpayer> m_taxpayer;
    std::optional<int64_t> m_idconf;
    QComboBox *m_locality = nullptr;
    QComboBox *m_taxpayerBox = nullptr;
    QLabel *m_number = nullptr;
    QLineEdit *m_amount = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_borderou = nullptr;
    QDateEdit *m_borderouDate = nullptr;
    QComboBox *m_classification = nullptr;
    QLineEdit *m_recipient = nullptr;
    QLineEdit *m_recipientLocality = nullptr;
    QLineEdit *m_recipientAddress = nullptr;
    QLineEdit *m_addressNumber = nullptr;
    QDateEdit *m_addressDate = nullptr;
    QPushButton *m_choose = nullptr;
};

} // namespace kadrela::documents::ui
