#pragma once
// "Impozite": the window of one debit change, with the detail page that follows the tax
// group ("ConF"/"ConJ" buildings, "TI"/"TE" land, "ITM" vehicles). "&Memoreaza" hands the
// typed fields to `store` (which runs the checks and writes) and closes the window when it
// returns true.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kadrela::app {
struct Session;
class NumberField;
} // namespace kadrela::app

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::reg {

struct DebitForm;
enum class DetailPage;

class DebitChangeWindow : public QDialog {
    Q_OBJECT
public:
    using Store = std::function<bool(DebitForm &form, storage::Interaction &ui)>;
    DebitChangeWindow(app::Session &session, const QString &title, const DebitForm &form, bool legalPerson, Store store,
                      QWidget *parent = nullptr);

    DebitForm form() const;
    // The detail page shown now.
    DetailPage detailPage() const;

    QLineEdit *dateField() const { return m_date; }
    QComboBox *groupBox() const { return m_group; }
    QComboBox *categoryBox() const { return m_category; }
    QLabel *documentPrefixLabel() const { return m_prefix; }
    QLineEdit *explanationField() const { return m_explanation; }
    QLineEdit *amountField() const;
    QPushButton *saveButton() const { return m_save; }
    // The fields of the detail pages, by their control names (SupCon1, AnCon1, ValInvCon2,
    // SupTI, SupTE, Capacitatea, Bucati, CategTI, CategTE, CategITM, ...).
    QWidget *detailField(const QString &name) const;

private:
    void fill(const DebitForm &form);
    void followGroup();
    void followVehicle();

    app::Session &m_session;
    bool m_legalPerson;
    Store m_store;
    QLineEdit *m_date = nullptr;
    QComboBox *m_group = nullptr;
    QComboBox *m_category = nullptr;
    QLabel *m_prefix = nullptr;
    app::NumberField *m_number = nullptr;
    QLineEdit *m_explanation = nullptr;
    QStackedWidget *m_details = nullptr;
    app::NumberField *m_amount = nullptr;
    QPushButton *m_save = nullptr;
    // ConF
    QComboBox *m_confKind = nullptr;
    app::NumberField *m_area = nullptr;
    app::NumberField *m_year = nullptr;
    QComboBox *m_material = nullptr, *m_zone = nullptr, *m_rank = nullptr;
    // ConJ
    QComboBox *m_conjKind = nullptr;
    app::NumberField *m_value = nullptr;
    QCheckBox *m_depreciated = nullptr, *m_notRevalued = nullptr;
    // TI, TE
    QComboBox *m_tiCategory = nullptr, *m_tiZone = nullptr, *m_teCategory = nullptr, *m_teZone = nullptr;
    app::NumberField *m_tiArea = nullptr, *m_teArea = nullptr;
    QLabel *m_tiUnit = nullptr;
    // ITM
    QComboBox *m_vehicle = nullptr;
    app::NumberField *m_capacity = nullptr, *m_count = nullptr;
    QLabel *m_capacityLabel = nullptr, *m_capacityUnit = nullptr, *m_countLabel = nullptr;
};

} // namespace kadrela::reg
