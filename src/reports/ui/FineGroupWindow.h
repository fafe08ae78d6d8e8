#pragma once
// The group of fines or taxes of a list ("Lista Amenzi / Taxe").

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

namespace kadrela::reports::ui {

// `SelGrupa`: caption "Lista Amenzi / Taxe", heading "Alegeti grupa".
class FineGroupWindow : public QDialog {
    Q_OBJECT
public:
    FineGroupWindow(const std::vector<std::string> &groups, QWidget *parent = nullptr);
    std::string group() const;
    bool onlyWithBalance() const;

private:
    QComboBox *m_group = nullptr;
    QCheckBox *m_withBalance = nullptr;
};

} // namespace kadrela::reports::ui
