// The audit journal names the person logged in at the desktop: a row written after a login
// through the login panel carries that user, and after "Iesire" and another login, the other.

#include "app/ui/FrameActions.h"
#include "app/ui/MainWindow.h"
#include "engine/database.h"
#include "session_fixture.h"
#include "storage/journal.h"
#include "storage/users.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::typeLogin;
using kadrela::testing::userRecord;

namespace {

// The UTILIZ of the journal's rows, in the order they were written.
QStringList journalUsers(const std::filesystem::path &data)
{
    QStringList users;
    auto rs = engine::Database().query(storage::journalQuery(data, std::nullopt, std::nullopt, std::nullopt));
    for (rs.first(); !rs.eof(); rs.next())
        users << QString::fromStdString(rs.text("UTILIZ"));
    return users;
}

} // namespace

class TestLoginJournal : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void rowsAfterALoginNameItsUser()
    {
        testing::StartedSession s;
        storage::UsersFile(s.data()).write({userRecord("ADMIN", "123", 0), userRecord("ROLURI", "R", 1)});
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();

        typeLogin(window, "roluri", "r");
        QVERIFY(window.loggedIn());
        storage::appendJournal(s.data(), {storage::journal_op::HouseholdAdded, 7, "SAT", "12", "", 0, std::nullopt, "POP"});
        window.button("Iesire")->click();
        typeLogin(window, "ADMIN", "123");
        QVERIFY(window.loggedIn());
        storage::appendJournal(s.data(), {storage::journal_op::HouseholdDeleted, 7, "SAT", "12", "", 0, std::nullopt, "POP"});

        QCOMPARE(journalUsers(s.data()), (QStringList{"ROLURI", "ADMIN"}));
    }
};

QTEST_MAIN(TestLoginJournal)
#include "tst_loginjournal.moc"
