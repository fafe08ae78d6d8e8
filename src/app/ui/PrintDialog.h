#pragma once
// The program's print dialog, in Romanian (Qt's own on this platform cannot be translated
// whole): the printer, the number of copies, "&Tipareste" and "&Renunt". Enter moves from
// the printer to the copies and there prints. Accepted, it sets both on the printer.

#include <QDialog>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace kadrela::app {

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintDialog(QPrinter &printer, QWidget *parent = nullptr);

    QComboBox *printerField() const { return m_printerName; }
    QSpinBox *copiesField() const { return m_copies; }
    QPushButton *printButton() const { return m_print; }
    // "Nu este instalata nici o imprimanta." when there is none, else empty.
    QString notice() const;

private:
    void print();

    QPrinter &m_printer;
    QComboBox *m_printerName;
    QSpinBox *m_copies;
    QLabel *m_notice;
    QPushButton *m_print;
};

} // namespace kadrela::app
