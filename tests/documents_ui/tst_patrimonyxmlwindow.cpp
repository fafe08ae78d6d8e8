// The declarant's window of the patrimony XML: Enter walks its fields and on the last one
// presses "Creaza XML", whose checks then speak at the field that is missing.

#include "session_fixture.h"
#include "ui_test_support.h"

#include "app/ui/FieldBalloon.h"
#include "documents/ui/PatrimonyXmlWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using documents::ui::PatrimonyXmlWindow;

class TestPatrimonyXmlWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { testing::cancelPendingPollers(); }

    void enterWalksTheDeclarant()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        PatrimonyXmlWindow window(*s);
        window.show();
        window.nameField()->setText("POPESCU");
        window.firstNameField()->setText("ION");
        window.functionField()->clear();
        QCOMPARE(testing::enterRoadFault({window.nameField(), window.firstNameField(), window.functionField()},
                                         window.createButton()),
                 QString());
        auto *balloon = app::FieldBalloon::current();
        QVERIFY(balloon);
        QCOMPARE(balloon->text() + "@" + balloon->field()->objectName(),
                 QString("Lipseste Functia declarantului!@") + window.functionField()->objectName());
        QVERIFY(window.isVisible());
    }
};

QTEST_MAIN(TestPatrimonyXmlWindow)
#include "tst_patrimonyxmlwindow.moc"
