#pragma once
// "Listare": the choice of the households a list covers: a locality (or every one), an
// interval of roll numbers (both 0: every roll) and a check box whose caption the list sets
// ("Excludem ROL-urile fara Ramasite"). The person type and the calculation date show only
// for the lists that ask for them; the registers set the heading ("Registrul de ROL",
// "Registrul Matricol") and Registrul Matricol the person type.

#include <QDialog>

#ifndef Q_MOC_RUN
#include "base/date.h"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kadrela::reports::ui {

class RollSelectionWindow : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString heading;                  // Label2
        QString checkCaption;             // SiZero; empty: no check box
        bool personType = false;          // TipPers shown
        std::optional<base::Date> date;   // DataC shown, with this initial date
    };
    RollSelectionWindow(const std::vector<std::string> &localities, const Options &options, QWidget *parent = nullptr);

    // Nothing for " * toate *".
    std::optional<std::string> locality() const;
    int64_t firstRol() const;
    int64_t lastRol() const;
    bool checked() const;
    // "fizica", "juridica", or nothing for "* indiferent *".
    std::optional<std::string> personType() const;
    base::Date date() const;

    QComboBox *localityField() const { return m_locality; }
    QLineEdit *firstRolField() const { return m_first; }
    QLineEdit *lastRolField() const { return m_last; }
    QCheckBox *checkBox() const { return m_check; }
    QComboBox *personTypeField() const { return m_personType; }
    QDateEdit *dateField() const { return m_date; }
    QPushButton *listButton() const { return m_list; }

private:
    void list();

    QComboBox *m_locality;
    QLineEdit *m_first, *m_last;
    QCheckBox *m_check;
    QComboBox *m_personType;
    QDateEdit *m_date;
    QPushButton *m_list;
};

} // namespace kadrela::reports::ui
