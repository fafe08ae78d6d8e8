#pragma once
// "Certificat Fiscal Persoana Fizica": the particulars of a fiscal certificate (request,
// identity card, the property it names, the agricultural register's parcels, purpose, stamp
// duty and its receipt). The number shown is a proposal: the certificate takes the next
// free number when it is issued.

#include "app/ui/Session.h"

#include <QDialog>

#ifndef Q_MOC_RUN
#include "documents/certificate.h"
#endif

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace kadrela::documents::ui {

class CertificateWindow : public QDialog {
    Q_OBJECT
public:
    CertificateWindow(app::Session &session, int64_t idgos, const QString &name, const QString &locality,
                      QWidget *parent = nullptr);

    // The particulars as the window holds them.
    CertificateInput input() const;
    bool registerChecked() const;

    QLineEdit *numberField() const { return m_number; }
    QLineEdit *requestNumberField() const { return m_requestNumber; }
    QComboBox *idTypeField() const { return m_idType; }
    QLineEdit *idSeriesField() const { return m_idSeries; }
    QLineEdit *idNumberField() const { return m_idNumber; }
    QComboBox *propertyField() const { return m_property; }
    QLineEdit *propertyLocalityField() const { return m_propertyLocality; }
    QCheckBox *registerBox() const { return m_register; }
    QLineEdit *registerFolderField() const { return m_registerFolder; }
    QPushButton *locateButton() const { return m_locate; }
    QComboBox *purposeField() const { return m_purpose; }
    QLineEdit *stampDutyField() const { return m_stampDuty; }
    QLineEdit *receiptNumberField() const { return m_receiptNumber; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    void registerToggled(bool checked);
    void locate();

    app::Session &m_session;
    std::optional<std::filesystem::path> m_registerDir;
    QLineEdit *m_number, *m_requestNumber, *m_name, *m_idSeries, *m_idNumber, *m_propertyLocality;
    QLineEdit *m_registerFolder, *m_stampDuty, *m_receiptNumber;
    QDateEdit *m_date, *m_requestDate, *m_receiptDate;
    QComboBox *m_idType, *m_property, *m_purpose;
    QCheckBox *m_register;
    QPushButton *m_locate, *m_choose;
};

// "Certificat Fiscal PF" for a household: a legal person is refused at the person-type
// field; otherwise the window, then the certificate (number, document opened). The box of
// the agricultural register is remembered whether the certificate is issued or not.
std::optional<IssuedCertificate> issueCertificateFromWindow(QWidget *parent, app::Session &session, int64_t idgos,
                                                            const std::string &personType, const QString &name,
                                                            const QString &locality);

} // namespace kadrela::documents::ui
