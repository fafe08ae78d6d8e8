#pragma once
// "Detalii / Modificari": the amounts of one line of the collection window's pending
// document, corrected by hand (CollectionDesk checks them).

#include <QDialog>
#include <QList>

#include <cstddef>
#include <memory>

class QLineEdit;

namespace kadrela::app {
class QtInteraction;
}

namespace kadrela::collections {
class CollectionDesk;
}

namespace kadrela::collections::ui {

class DetailsDialog : public QDialog {
    Q_OBJECT
public:
    DetailsDialog(CollectionDesk &desk, size_t line, QWidget *parent = nullptr);
    ~DetailsDialog() override;
    QLineEdit *field(const QString &name) const;

private:
    void save();

    CollectionDesk &m_desk;
    size_t m_line;
    std::unique_ptr<app::QtInteraction> m_ui;
    QList<QLineEdit *> m_fields;
};

} // namespace kadrela::collections::ui
