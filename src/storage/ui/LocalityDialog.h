#pragma once
// The locality dialog of the administrator window: "Localitatea", "Zona", "Rangul".

#include "storage/localities.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kadrela::storage {

class LocalityDialog : public QDialog {
    Q_OBJECT
public:
    // `store` runs on "&Memoreaza" with the typed locality and says whether the dialog closes
    // (the add or the modification with its checks).
    LocalityDialog(const QString &title, const Locality &shown, std::function<bool(const Locality &)> store,
                   QWidget *parent = nullptr);

    Locality typed() const;
    QLineEdit *nameField() const { return m_name; }
    QComboBox *zoneField() const { return m_zone; }
    QComboBox *rankField() const { return m_rank; }
    QPushButton *saveButton() const { return m_save; }

private:
    int64_t m_id = 0;
    QLineEdit *m_name = nullptr;
    QComboBox *m_zone = nullptr;
    QComboBox *m_rank = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::storage
