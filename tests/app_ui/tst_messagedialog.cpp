// The message dialog: captions by kind, buttons and their results, Esc, no buttons, lines
// and bold markers.

#include "app/ui/MessageDialog.h"
#include "storage/interaction.h"
#include "ui_test_support.h"

#include <QLabel>
#include <QtTest>

using kadrela::app::MessageDialog;
using namespace kadrela::storage;
using kadrela::testing::answerMessage;

// Drives MessageDialog two ways: through the static Mesaj call, with answerMessage set up
// beforehand to press a given button on the next dialog shown and to record what it showed, and
// through a dialog built directly and filled by prepare, whose buttonList and lineLabels are then
// inspected. Button sets and kinds travel as plain ints, so combinations such as ButtonsDaNu |
// DefaultNu reach Mesaj unchanged. cleanup cancels any answerer that no dialog used, so it cannot
// press a button in a later test.
class TestMessageDialog : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    // Each row gives the button set, the caption to press and the result Mesaj must return. An
    // empty press stands for Esc, which the last two rows expect to give ResultRenunt even where
    // no RENUNT button exists.
    void resultOfEachButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("DA of DA NU") << int(ButtonsDaNu) << "DA" << int(ResultDa);
        QTest::newRow("NU of DA NU") << int(ButtonsDaNu) << "NU" << int(ResultNu);
        QTest::newRow("RENUNT of DA NU RENUNT") << int(ButtonsDaNuRenunt) << "RENUNT" << int(ResultRenunt);
        QTest::newRow("OK") << int(ButtonOk) << "OK" << int(ResultOk);
        QTest::newRow("Esc on DA NU") << int(ButtonsDaNu) << "" << int(ResultRenunt);
        QTest::newRow("Esc on OK") << int(ButtonOk) << "" << int(ResultRenunt);
    }
    void resultOfEachButton()
    {
        QFETCH(int, buttons);
        QFETCH(QString, press);
        QFETCH(int, expected);
        // Set up before the call, because Mesaj returns only once its modal dialog has been
        // answered.
        auto shown = answerMessage(press);
        const int result = MessageDialog::Mesaj(nullptr, "Titlu", "Text", buttons, KindConfirmation);
        // Checking shown first tells a dialog that never appeared apart from one that returned the
        // wrong result.
        QVERIFY(shown->shown);
        QCOMPARE(result, expected);
    }

    // Enter answers with the default button: the first one, or NU for a question whose DA
    // destroys something.
    void enterPressesTheDefaultButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<int>("expected");
        QTest::newRow("harmless DA NU") << int(ButtonsDaNu) << "DA" << int(ResultDa);
        // DefaultNu is OR-ed into the button bits; when NU is among the buttons it moves the
        // default off the first button.
        QTest::newRow("destructive DA NU") << int(ButtonsDaNu | DefaultNu) << "NU" << int(ResultNu);
        QTest::newRow("destructive DA NU RENUNT") << int(ButtonsDaNuRenunt | DefaultNu) << "NU" << int(ResultNu);
        // With no NU to move to, DefaultNu is ignored and the first button, OK, stays the default.
        QTest::newRow("flag without NU keeps OK") << int(ButtonOk | DefaultNu) << "OK" << int(ResultOk);
    }
    void enterPressesTheDefaultButton()
    {
        QFETCH(int, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(int, expected);
        auto shown = answerMessage("Enter");
        const int result = MessageDialog::Mesaj(nullptr, "Stergere", "Sigur?", buttons, KindConfirmation);
        QVERIFY(shown->shown);
        QCOMPARE(shown->defaultButton, defaultButton);
        QCOMPARE(result, expected);
    }

    // A zero button set must make Mesaj return ResultRenunt without showing anything. A 1 ms timer
    // polls the active modal widget meanwhile, so any MessageDialog that opened, even briefly,
    // sets appeared.
    void noButtonsShowsNothingAndGivesRenunt()
    {
        bool appeared = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (qobject_cast<MessageDialog *>(QApplication::activeModalWidget()))
                appeared = true;
        });
        probe.start(1);
        QCOMPARE(MessageDialog::Mesaj(nullptr, "Titlu", "Text", 0, KindInformation), int(ResultRenunt));
        // Keeps the event loop running after the return so the probe fires a few more times before
        // the check.
        QTest::qWait(20);
        QVERIFY(!appeared);
    }

    void buttonsInFixedOrderWhateverTheBits()
    {
        MessageDialog dialog;
        // The bits are given in reverse order, yet the captions must still come out DA, NU,
        // RENUNT, OK.
        dialog.prepare("T", "x", ButtonOk | ButtonRenunt | ButtonNu | ButtonDa, KindWarning);
        QStringList captions;
        for (auto *b : dialog.buttonList())
            captions << b->text();
        QCOMPARE(captions, (QStringList{"DA", "NU", "RENUNT", "OK"}));
    }

    void captionByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        // Kinds 0 to 3 each have their own caption; any other value falls back to Eroare, as the
        // row with 9 shows.
        QTest::newRow("0") << 0 << "Atentie !";
        QTest::newRow("1") << 1 << "Eroare";
        QTest::newRow("2") << 2 << "Informatie";
        QTest::newRow("3") << 3 << "Confirmare";
        QTest::newRow("any other") << 9 << "Eroare";
    }
    void captionByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        auto shown = answerMessage("OK");
        MessageDialog::Mesaj(nullptr, "Salvare constante", "Nu mai puteti modifica nimic!", ButtonOk, kind);
        QCOMPARE(shown->caption, caption);
        QCOMPARE(shown->heading, QString("Salvare constante"));
    }

    void linesAreSplitCentredAndMarkedBold()
    {
        MessageDialog dialog;
        dialog.prepare("PRIMA PORNIRE",
                       QString("Numele este \x01" "ADMIN\x02 si parola\rPuteti <modifica>\r\nparola \x01" "acum"),
                       ButtonOk, KindInformation);
        // A lone \r ends the first line and \r\n the second, so three labels must result, each
        // centred, with spaces turned into &nbsp; and the \x01...\x02 span into <b>...</b>.
        const auto labels = dialog.lineLabels();
        QCOMPARE(labels.size(), 3);
        for (auto *label : labels)
            QVERIFY(label->alignment() & Qt::AlignHCenter);
        QCOMPARE(labels[0]->text(), QString("Numele&nbsp;este&nbsp;<b>ADMIN</b>&nbsp;si&nbsp;parola"));
        // Markup characters in the text are shown, not interpreted.
        QCOMPARE(labels[1]->text(), QString("Puteti&nbsp;&lt;modifica&gt;"));
        // "\r\n" is one break; a bold start without its end stays bold to the end of the line.
        QCOMPARE(labels[2]->text(), QString("parola&nbsp;<b>acum</b>"));
    }

    void reusedDialogShowsOnlyTheNewMessage()
    {
        MessageDialog dialog;
        dialog.prepare("A", "1\r2\r3", ButtonsDaNuRenunt, KindConfirmation);
        // A second prepare must drop the three line labels and three buttons of the first message
        // and leave the answer at ResultRenunt, the value of a dialog not yet answered.
        dialog.prepare("B", "single", ButtonOk, KindError);
        QCOMPARE(dialog.lineLabels().size(), 1);
        QCOMPARE(dialog.buttonList().size(), 1);
        QCOMPARE(dialog.answer(), int(ResultRenunt));
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
