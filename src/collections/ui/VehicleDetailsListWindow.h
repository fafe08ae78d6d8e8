#pragma once
// The vehicle details of one household, the register's vehicle list shown only.

#include "app/ui/Session.h"

#include <QDialog>

#include <cstdint>

namespace kadrela::app {
class RowsModel;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// "Detalii Auto": the vehicle details of one household, read only.
class VehicleDetailsListWindow : public QDialog {
    Q_OBJECT
public:
    VehicleDetailsListWindow(app::Session &session, int64_t idgos, QWidget *parent = nullptr);
    ~VehicleDetailsListWindow() override;
    app::RowsModel *rows() const { return m_rows; }
    // False when AutoDet could not be read (the message was shown).
    bool opened() const { return m_opened; }

private:
    app::RowsModel *m_rows;
    bool m_opened = false;
};

} // namespace kadrela::collections::ui
