// The interaction interface answered by real widgets: field problems find their field by
// name, the progress window holds the owner disabled, filters are translated.

#include "app/ui/FieldBalloon.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/QtInteraction.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace kadrela::app;

class TestQtInteraction : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void fieldProblemPointsAtTheNamedField()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        auto *name = new QLineEdit(&window);
        name->setObjectName("NumeEd");
        layout->addWidget(other);
        layout->addWidget(name);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtInteraction interaction(&window);
        interaction.fieldProblem("NumeEd", "Lipseste numele!");
        FieldBalloon *balloon = FieldBalloon::current();
        QVERIFY(balloon);
        QCOMPARE(balloon->title(), QString("Problema !"));
        QCOMPARE(balloon->text(), QString("Lipseste numele!"));
        QCOMPARE(balloon->field(), static_cast<QWidget *>(name));
        QVERIFY(balloon->isVisible());
        // A second problem replaces the first balloon.
        interaction.fieldProblem("NumeEd", "Acest nume mai exista!");
        QTRY_VERIFY(FieldBalloon::current() && FieldBalloon::current()->text() == "Acest nume mai exista!");
        // Gone after its five seconds.
        QTest::qWait(FieldBalloon::ShowMilliseconds - 500);
        QVERIFY(FieldBalloon::current());
        QTRY_VERIFY_WITH_TIMEOUT(!FieldBalloon::current(), 1500);
    }

    void progressDisablesOwnerUntilHidden()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtInteraction interaction(&window);
        ProgressWindow &progress = ProgressWindow::instance();
        interaction.progressShow();
        QVERIFY(!window.isEnabled());
        QVERIFY(progress.isVisible());
        interaction.progressSetMaximum(4);
        interaction.progressStep();
        interaction.progressStep();
        QCOMPARE(progress.position(), 2);
        interaction.progressDescribe("Salvez datele actuale...");
        QCOMPARE(progress.description(), QString("Salvez datele actuale..."));
        QCOMPARE(progress.position(), 0);
        interaction.progressHide();
        QVERIFY(window.isEnabled());
        QVERIFY(!progress.isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void messageDuringProgressCanBeAnswered()
    {
        // An error while the progress window holds the owner disabled must still take its answer.
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtInteraction interaction(&window);
        interaction.progressShow();
        auto shown = kadrela::testing::answerMessage("DA");
        const int result = interaction.message("Salvare", "Continuam?", kadrela::storage::ButtonsDaNu, kadrela::storage::KindConfirmation);
        interaction.progressHide();
        QVERIFY(shown->shown);
        QCOMPARE(result, int(kadrela::storage::ResultDa));
    }

    void filtersInQtForm()
    {
        QCOMPARE(QtInteraction::qtFilter("Arhiva taxe si impozite 2012|*.kdr"), QString("Arhiva taxe si impozite 2012 (*.kdr)"));
        QCOMPARE(QtInteraction::qtFilter("Foi|*.xls;*.xlt|Toate|*.*"), QString("Foi (*.xls *.xlt);;Toate (*.*)"));
    }

    void messageGoesThroughTheDialog()
    {
        QWidget window;
        QtInteraction interaction(&window);
        auto shown = kadrela::testing::answerMessage("DA");
        QVERIFY(interaction.confirm("Stergere utilizator", "Chiar il stergem pe ION?"));
        QCOMPARE(shown->caption, QString("Confirmare"));
    }
};

QTEST_MAIN(TestQtInteraction)
#include "tst_qtinteraction.moc"
