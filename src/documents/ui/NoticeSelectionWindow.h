#pragma once
// "Rapoarte" / "Instiintari de plata": the locality, the interval of rolls, the calculation
// date and the registration number and date of the payment notices. The values stay as
// left between uses while the program runs.

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace kadrela::app {
class NumberField;
}

namespace kadrela::documents {
struct NoticeSelection;
}

namespace kadrela::documents::ui {

class NoticeSelectionWindow : public QDialog {
    Q_OBJECT
public:
    NoticeSelectionWindow(const std::vector<std::string> &localities, QWidget *parent = nullptr);
    // The values as they stood when the window was accepted.
    const NoticeSelection &selection() const { return *m_selection; }
    ~NoticeSelectionWindow() override;

    QComboBox *localityField() const { return m_locality; }
    app::NumberField *firstRollField() const { return m_first; }
    app::NumberField *lastRollField() const { return m_last; }
    app::NumberField *numberField() const { return m_number; }
    QDateEdit *calculationDateField() const { return m_date; }
    QPushButton *reportButton() const { return m_report; }

private:
    void report();

    std::unique_ptr<NoticeSelection> m_selection;
    QComboBox *m_locality = nullptr;
    app::NumberField *m_first = nullptr;
    app::NumberField *m_last = nullptr;
    QDateEdit *m_date = nullptr;
    app::NumberField *m_number = nullptr;
    QDateEdit *m_registration = nullptr;
    QPushButton *m_report = nullptr;
};

} // namespace kadrela::documents::ui
