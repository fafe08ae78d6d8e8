#pragma once
// "XML ANAF - PatrimVen": the declarant's name, first name and function; "Creaza XML" checks
// them and writes the patrimony XML to the file chosen in the save dialog.

#include "app/ui/Session.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kadrela::documents::ui {

class PatrimonyXmlWindow : public QDialog {
    Q_OBJECT
public:
    explicit PatrimonyXmlWindow(app::Session &session, QWidget *parent = nullptr);
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *firstNameField() const { return m_firstName; }
    QLineEdit *functionField() const { return m_function; }
    QPushButton *createButton() const { return m_create; }

private:
    void create();
    app::Session &m_session;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_function = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace kadrela::documents::ui
