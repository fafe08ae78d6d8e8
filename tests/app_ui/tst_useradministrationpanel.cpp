// "Gestiune utilizatori": a user added through the dialog appears in the grid and logs in with
// an empty password, ADMIN cannot be modified, a deleted user leaves the users file.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "app/ui/UserAdministrationPanel.h"
#include "app/ui/UserDialog.h"
#include "session_fixture.h"
#include "storage/users.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

// Works the user administration panel on a StartedSession with the administrator logged in. A
// button click opens a UserDialog or a delete question, which whenModal or answerMessage answer
// from a poller armed before the click, and results are checked both in the grid's model and in
// the users file read back through UsersFile. gridNames reads column 0 of every grid row, so an
// empty list means the grid lists nobody. The session's users file holds only ADMIN at the start,
// which is why a count of one means nothing was added.
QStringList gridNames(app::UserAdministrationPanel &panel)
{
    QStringList names;
    auto *model = panel.grid()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->data(model->index(r, 0)).toString();
    return names;
}

} // namespace

class TestUserAdministrationPanel : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void addedUserIsShownAndLogsInWithAnEmptyPassword()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        app::UserAdministrationPanel panel(*s);
        panel.show();
        QVERIFY(gridNames(panel).isEmpty()); // the logged-in administrator is not listed
        whenModal<app::UserDialog>([](app::UserDialog *d) {
            QCOMPARE(d->windowTitle(), QString("Adaugare Utilizator"));
            // Typed with leading, inner and trailing blanks and in lower case; the grid must show
            // ANA POP.
            QTest::keyClicks(d->name(), "  ana   pop ");
            // Return in each field moves to the next, so the whole form is filled from the
            // keyboard.
            QTest::keyClick(d->name(), Qt::Key_Return);
            d->grade()->setCurrentIndex(d->grade()->findText("CASIER"));
            QTest::keyClick(d->grade(), Qt::Key_Return);
            QTest::keyClicks(d->identity(), "ci 7");
            QTest::keyClick(d->identity(), Qt::Key_Return);
            QTest::keyClicks(d->series(), "ab");
            QTest::keyClick(d->series(), Qt::Key_Return);
            // Typed as x150, the first number must show as 150 in the grid.
            QTest::keyClicks(d->firstNumber(), "x150");
            QTest::keyClick(d->firstNumber(), Qt::Key_Return); // the last field saves
        });
        panel.addButton()->click();
        QCOMPARE(gridNames(panel), QStringList{"ANA POP"});
        auto *model = panel.grid()->model();
        QCOMPARE(model->data(model->index(0, 1)).toString(), QString("CASIER"));
        QCOMPARE(model->data(model->index(0, 3)).toString(), QString("AB"));
        QCOMPARE(model->data(model->index(0, 4)).toString(), QString("150"));
        QCOMPARE(testing::cutGridCells(&panel), QStringList()); // "Chit.nr." and the rest whole

        testing::ScriptedInteraction ui;
        // Logging in with an empty password proves the new user was stored with one; the identity
        // typed as ci 7 comes back upper-cased.
        const auto outcome = storage::login(ui, s.data(), "ANA POP", "");
        QCOMPARE(outcome.user.grade, storage::Grade::Casier);
        QCOMPARE(outcome.user.identity, std::string("CI 7"));
    }

    void emptyNameKeepsTheDialogWithItsBalloon()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        app::UserAdministrationPanel panel(*s);
        panel.show();
        // The shared pointer lets the lambda, copied into the poller, hand the balloon text back
        // to the test.
        auto balloon = std::make_shared<QString>();
        whenModal<app::UserDialog>([balloon](app::UserDialog *d) {
            // Saving with an empty name must leave the dialog open; reject then closes it so the
            // click on addButton returns.
            d->saveButton()->click();
            if (auto *b = app::FieldBalloon::current())
                *balloon = b->text();
            QVERIFY(d->isVisible());
            d->reject();
        });
        panel.addButton()->click();
        QCOMPARE(*balloon, QString("Lipseste numele!"));
        // Still only the ADMIN record, so nothing was written.
        QCOMPARE(storage::UsersFile(s.data()).read().size(), size_t(1));
    }

    void deletingTheOnlyOtherUserLeavesTheAdministrator()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        auto records = storage::UsersFile(s.data()).read();
        storage::UserRecord other;
        other.name = "ION";
        other.gradeByte = 1;
        records.push_back(other);
        // Written straight to the file before the panel is built, so the panel has ION to list.
        storage::UsersFile(s.data()).write(records);

        app::UserAdministrationPanel panel(*s);
        panel.show();
        QCOMPARE(gridNames(panel), QStringList{"ION"});
        auto question = answerMessage("DA");
        panel.deleteButton()->click();
        QCOMPARE(question->heading, QString("Stergere utilizator"));
        // The delete question defaults to NU, so Enter alone would not delete.
        QCOMPARE(question->defaultButton, QString("NU"));
        QVERIFY(gridNames(panel).isEmpty());
        const auto left = storage::UsersFile(s.data()).read();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].name, std::string("ADMIN"));

        // Nothing left to modify: the balloon at the grid.
        panel.modifyButton()->click();
        QVERIFY(app::FieldBalloon::current());
        QCOMPARE(app::FieldBalloon::current()->text(), QString("Nu aveti ce modifica!"));
        // With no row left, the balloon points at the grid itself.
        QCOMPARE(app::FieldBalloon::current()->field(), static_cast<QWidget *>(panel.grid()));
    }
};

QTEST_MAIN(TestUserAdministrationPanel)
#include "tst_useradministrationpanel.moc"
