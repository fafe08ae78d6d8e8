#pragma once
// The debit details of one household, read from debitDetails and shown only.

#include "app/ui/Session.h"

#include <QDialog>

#include <cstdint>

namespace kadrela::app {
class RowsModel;
} // namespace kadrela::app

namespace kadrela::collections::ui {

// The debit details of one household, read-only.
class DebitDetailsWindow : public QDialog {
    Q_OBJECT
public:
    DebitDetailsWindow(app::Session &session, int64_t idgos, const QString &numep, QWidget *parent = nullptr);
    ~DebitDetailsWindow() override;
    app::RowsModel *rows() const { return m_rows; }
    // False when the working table could not be made (the message was shown).
    bool opened() const { return m_opened; }

private:
    app::RowsModel *m_rows;
    bool m_opened = false;
};

} // namespace kadrela::collections::ui
