// The interaction interface answered by real widgets: field problems find their field by
// name, the progress window holds the owner disabled, filters are translated.

#include "app/ui/FieldBalloon.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Translations.h"
#include "temp_dir.h"
#include "ui_test_support.h"

#include <QAction>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kadrela::app;

// Builds a QtInteraction over a real window and checks what each of its calls does to widgets.
// fieldProblem finds a child by object name and attaches a FieldBalloon to it; the progress calls
// drive the ProgressWindow singleton and disable the owner meanwhile; message and confirm go
// through the message dialog; openWithAssociatedProgram goes through a replaceable URL opener;
// qtFilter and the file choosers adapt the program's filters and Romanian texts to Qt's dialogs.
// Modal dialogs are answered by pollers armed with answerMessage or whenModal before the call that
// opens them, and cleanup cancels any left pending.
class TestQtInteraction : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void fieldProblemPointsAtTheNamedField()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // An unnamed edit is laid out first, so the lookup has to go by object name and not by the
        // first line edit found.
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
        // Polled with QTRY_VERIFY so the replacement balloon is looked for while events keep being
        // processed.
        QTRY_VERIFY(FieldBalloon::current() && FieldBalloon::current()->text() == "Acest nume mai exista!");
        // Gone after its five seconds, counted from the second problem.
        QVERIFY(FieldBalloon::current()->remainingMilliseconds() > FieldBalloon::ShowMilliseconds / 2);
        // Remaining time above half of ShowMilliseconds and at most all of it shows the timer
        // started again with the second problem instead of running on from the first.
        QVERIFY(FieldBalloon::current()->remainingMilliseconds() <= FieldBalloon::ShowMilliseconds);
        // A timeout of four times ShowMilliseconds leaves room for a slow event loop while still
        // proving the balloon goes away by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!FieldBalloon::current(), 4 * FieldBalloon::ShowMilliseconds);
    }

    void progressDisablesOwnerUntilHidden()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtInteraction interaction(&window);
        ProgressWindow &progress = ProgressWindow::instance();
        interaction.progressShow();
        // progressShow disables the owner window and shows the shared ProgressWindow instance.
        QVERIFY(!window.isEnabled());
        QVERIFY(progress.isVisible());
        interaction.progressSetMaximum(4);
        interaction.progressStep();
        interaction.progressStep();
        // A maximum of 4 and two steps leave the position at 2.
        QCOMPARE(progress.position(), 2);
        interaction.progressDescribe("Salvez datele actuale...");
        QCOMPARE(progress.description(), QString("Salvez datele actuale..."));
        // A new description puts the position back to 0, so the steps of one phase do not carry
        // into the next.
        QCOMPARE(progress.position(), 0);
        interaction.progressHide();
        QVERIFY(window.isEnabled());
        QVERIFY(!progress.isVisible());
        // Once hidden, no override cursor may be left on the application.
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
        // Armed while the owner is disabled: the dialog must still come up and take DA.
        auto shown = kadrela::testing::answerMessage("DA");
        const int result = interaction.message("Salvare", "Continuam?", kadrela::storage::ButtonsDaNu, kadrela::storage::KindConfirmation);
        // Hidden only after message returned, so the dialog ran the whole time under a visible
        // progress window.
        interaction.progressHide();
        QVERIFY(shown->shown);
        QCOMPARE(result, int(kadrela::storage::ResultDa));
    }

    // A document that no program can open still reaches the clerk: the message names its
    // full path and DA opens the folder that holds it.
    void unopenableDocumentTellsItsPath()
    {
        kadrela::testing::TempDir dir;
        const std::filesystem::path document = dir.path() / "Instiintare0.rtf";
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtInteraction interaction(&window);
        QList<QUrl> asked;
        // The opener records each URL it is asked for; returning false on the first call makes the
        // document fail to open, and true on the second lets its folder open.
        QtInteraction::setUrlOpener([&](const QUrl &url) {
            asked << url;
            return asked.size() > 1; // the document cannot be opened, its folder can
        });
        auto shown = kadrela::testing::answerMessage("DA");
        interaction.openWithAssociatedProgram(document);
        QVERIFY(shown->shown);
        // The message lines, joined, must contain the document's full path; on failure they are
        // printed separated by | to show how they were split.
        QVERIFY2(shown->lines.join(" ").contains(QString::fromStdString(document.string())),
                 qPrintable(shown->lines.join(" | ")));
        QCOMPARE(asked.size(), 2);
        // The document itself is tried first, then, after DA, the folder that holds it.
        QCOMPARE(asked[0], QUrl::fromLocalFile(QString::fromStdString(document.string())));
        QCOMPARE(asked[1], QUrl::fromLocalFile(QString::fromStdString(dir.path().string())));

        // Opened at once: no message.
        asked.clear();
        QtInteraction::setUrlOpener([&](const QUrl &url) {
            asked << url;
            return true;
        });
        // Armed anyway so that a message, if one came, would be answered and recorded as shown
        // instead of blocking the test.
        auto none = kadrela::testing::answerMessage("DA");
        interaction.openWithAssociatedProgram(document);
        QCOMPARE(asked.size(), 1);
        QVERIFY(!none->shown);
        // The empty opener replaces the lambda, which captures asked by reference and must not be
        // called after this test's locals are gone.
        kadrela::testing::cancelPendingPollers();
        QtInteraction::setUrlOpener({});
    }

    void filtersInQtForm()
    {
        // Each name|pattern pair becomes name (pattern); patterns split by ; are joined with
        // spaces and pairs with ;;. Trace: Foi|*.xls;*.xlt|Toate|*.* gives Foi (*.xls
        // *.xlt);;Toate (*.*).
        QCOMPARE(QtInteraction::qtFilter("Arhiva taxe si impozite 2012|*.kdr"), QString("Arhiva taxe si impozite 2012 (*.kdr)"));
        QCOMPARE(QtInteraction::qtFilter("Foi|*.xls;*.xlt|Toate|*.*"), QString("Foi (*.xls *.xlt);;Toate (*.*)"));
    }

    // The file choosers speak Romanian (labels, buttons, Qt's remaining strings from the
    // carried translation), and an open-file choice of a name that does not exist comes
    // back to the operation, whose own message then answers instead of Qt's.
    void fileChoosersInRomanianLeaveMissingFilesToTheOperation_data()
    {
        QTest::addColumn<int>("kind"); // 0 open, 1 save, 2 folder
        QTest::addColumn<QString>("accept");
        QTest::newRow("open") << 0 << "Deschide";
        QTest::newRow("save") << 1 << "Salveaza";
        QTest::newRow("folder") << 2 << "Alege";
    }
    void fileChoosersInRomanianLeaveMissingFilesToTheOperation()
    {
        QFETCH(int, kind);
        QFETCH(QString, accept);
        // Two Qt-owned strings are asked for directly after installing, to prove the carried
        // translation is loaded before any dialog is opened.
        QVERIFY(installTranslations(*qApp));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given."),
                 QString("%1\nFisierul nu exista.\nVerificati numele fisierului."));
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Date Modified"), QString("Data modificarii"));

        kadrela::testing::TempDir dir;
        const std::filesystem::path missing = dir.path() / "Lipsa.kdr";
        QWidget window;
        window.show();
        QtInteraction interaction(&window);
        QStringList buttons;
        QString lookIn;
        // Runs once the chooser is modal: records its Look-in label and visible button captions,
        // then picks the missing file for open and save or the temporary folder for the folder
        // chooser.
        kadrela::testing::whenModal<QFileDialog>([&](QFileDialog *dialog) {
            lookIn = dialog->labelText(QFileDialog::LookIn);
            for (auto *b : dialog->findChildren<QPushButton *>()) {
                if (b->isVisible())
                    buttons << b->text();
            }
            kadrela::testing::chooseInFileDialog(dialog, QString::fromStdString((kind == 2 ? dir.path() : missing).string()));
        });
        const auto chosen = kind == 0   ? interaction.chooseOpenFile("Indicati salvarea", "Arhiva|*.kdr")
                            : kind == 1 ? interaction.chooseSaveFile("Salvare", "Arhiva|*.kdr", dir.path() / "a.kdr")
                                        : interaction.chooseFolder("Cale salvari", dir.path());
        QCOMPARE(lookIn, QString("Cauta in:"));
        QVERIFY2(buttons.contains(accept) && buttons.contains("Renunta"), qPrintable(buttons.join(", ")));
        QVERIFY(chosen);
        // weakly_canonical on both sides works for the file that does not exist and evens out
        // differences in how the two paths are spelled.
        QCOMPARE(std::filesystem::weakly_canonical(*chosen), std::filesystem::weakly_canonical(kind == 2 ? dir.path() : missing));
    }

    // The print preview the cashier's desk shows names its tools in Romanian: the carried
    // translation reaches a dialog Qt builds itself.
    void printPreviewToolsInRomanian()
    {
        // The preview dialog is built but never shown; its QAction texts already carry the
        // translated strings.
        QVERIFY(installTranslations(*qApp));
        QPrinter printer;
        QPrintPreviewDialog dialog(&printer);
        QStringList texts;
        for (const QAction *action : dialog.findChildren<QAction *>())
            texts << action->text();
        for (const char *expected : {"Pagina urmatoare", "Prima pagina", "Mareste", "Tipareste", "Setare pagina"})
            QVERIFY2(texts.contains(expected), qPrintable(texts.join(", ")));
        // The untranslated Next page must be absent, so no action kept its English label.
        QVERIFY(!texts.contains("Next page"));
    }

    void messageGoesThroughTheDialog()
    {
        QWidget window;
        QtInteraction interaction(&window);
        auto shown = kadrela::testing::answerMessage("DA");
        // DA makes confirm return true, and the Confirmare caption shows confirm asks with the
        // confirmation kind.
        QVERIFY(interaction.confirm("Stergere utilizator", "Chiar il stergem pe ION?"));
        QCOMPARE(shown->caption, QString("Confirmare"));
    }
};

QTEST_MAIN(TestQtInteraction)
#include "tst_qtinteraction.moc"
