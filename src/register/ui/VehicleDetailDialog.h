#pragma once
// "Detalii Auto": one described vehicle of page 5. "Memoreaza" hands the form to the
// vehicle details (their check and statement); the dialog closes when they accepted it.

// moc cannot read <compare>, which the domain headers include; it needs none of their types.
#ifndef Q_MOC_RUN
#include "register/vehicle_details.h"
#endif

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;

namespace kadrela::app {
class NumberField;
}

namespace kadrela::reg::ui {

class VehicleDetailDialog : public QDialog {
    Q_OBJECT
public:
    VehicleDetailDialog(VehicleDetailForm form, std::function<bool(VehicleDetailForm &)> accept,
                        QWidget *parent = nullptr);
    VehicleDetailForm form() const;

private:
    void save();

    VehicleDetailForm m_form;
    std::function<bool(VehicleDetailForm &)> m_accept;
    QLineEdit *m_nrDos = nullptr;
    QComboBox *m_type = nullptr;
    QComboBox *m_make = nullptr;
    app::NumberField *m_capacity = nullptr;
    QLineEdit *m_serie = nullptr;
    QLineEdit *m_serieM = nullptr;
    QLineEdit *m_obs = nullptr;
};

} // namespace kadrela::reg::ui
