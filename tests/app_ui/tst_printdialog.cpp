// The print dialog in Romanian: its captions, Enter from the printer to the copies and there
// printing, the choice set on the printer; without any printer it says so and cannot print.

#include "app/ui/PrintDialog.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace kadrela;

class TestPrintDialog : public QObject {
    Q_OBJECT
private slots:
    void romanianCaptionsAndEnterPrints()
    {
        QPrinter printer;
        app::PrintDialog dialog(printer);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Tiparire"));
        QCOMPARE(dialog.printButton()->text(), QString("&Tipareste"));
        QStringList captions;
        for (auto *b : dialog.findChildren<QPushButton *>())
            captions << b->text();
        QCOMPARE(captions, (QStringList{"&Tipareste", "&Renunt"}));
        QCOMPARE(testing::mnemonicFaults(&dialog), QStringList());
        if (dialog.printerField()->count() == 0) {
            // This machine has no printer: said, and nothing to print on.
            QCOMPARE(dialog.notice(), QString("Nu este instalata nici o imprimanta."));
            QVERIFY(!dialog.printButton()->isEnabled());
            return;
        }
        QVERIFY(dialog.notice().isEmpty());
        dialog.copiesField()->setValue(3);
        QCOMPARE(testing::enterRoadFault({dialog.printerField(), dialog.copiesField()}, dialog.printButton()), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(printer.printerName(), dialog.printerField()->currentText());
        QCOMPARE(printer.copyCount(), 3);
    }
};

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
