#pragma once
// The cancellation of a summons with its reason, from the register of summonses.

#include <QDialog>

#include <cstdint>
#include <filesystem>

class QComboBox;
class QPushButton;

namespace kadrela::documents::ui {

// "Anulare Somatie": the reason, chosen among those used before or typed (32 characters at
// most, what the register keeps).
class SummonsCancelWindow : public QDialog {
    Q_OBJECT
public:
    SummonsCancelWindow(const std::filesystem::path &dataDir, int64_t idsom, const QString &who,
                        const QString &reason, QWidget *parent = nullptr);
    QComboBox *reasonField() const { return m_reason; }
    QPushButton *saveButton() const { return m_save; }

private:
    void save();

    std::filesystem::path m_dataDir;
    int64_t m_idsom;
    QComboBox *m_reason = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kadrela::documents::ui
