// The backup window: a save and a restore through its buttons, with the file choices made
// in the file dialog as a person would, and the restore reserved to the administrator.

#include "file_bytes.h"
#include "app/ui/BackupWindow.h"
#include "session_fixture.h"
#include "ui_test_support.h"

#include <QFileDialog>
#include <QPushButton>
#include <QtTest>

#include <fstream>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

using kadrela::testing::readFile;
using kadrela::testing::writeFile;

namespace {

// Chooses `file` in the next file dialog, then answers the message that follows with OK.
std::shared_ptr<testing::ShownMessage> chooseFileThenOk(const std::filesystem::path &file)
{
    auto after = std::make_shared<testing::ShownMessage>();
    whenModal<QFileDialog>([file, after](QFileDialog *dialog) {
        answerMessage("OK", after);
        dialog->selectFile(QString::fromStdString(file.string()));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    return after;
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void saveThenRestoreBringsBackTheSavedFiles()
    {
        testing::StartedSession s;
        s.session->user.grade = storage::Grade::Admin;
        const auto data = s.data();
        writeFile(data / "Nota.txt", "inainte");
        const auto archive = s.dir / "copie.kdr";

        {
            app::BackupWindow window(*s);
            window.show();
            auto saved = chooseFileThenOk(archive);
            window.saveButton()->click();
            QVERIFY(saved->shown);
            QCOMPARE(saved->lines.value(0), QString("Salvare&nbsp;incheiata&nbsp;cu&nbsp;succes&nbsp;!"));
            QVERIFY(std::filesystem::exists(archive));
            QVERIFY(!window.isVisible()); // the window closes after a save
        }

        writeFile(data / "Nota.txt", "dupa");
        writeFile(data / "Nou.txt", "nu era salvat");
        {
            app::BackupWindow window(*s);
            window.show();
            QVERIFY(window.restoreButton()->isEnabled());
            auto question = std::make_shared<testing::ShownMessage>();
            std::shared_ptr<testing::ShownMessage> done;
            whenModal<app::MessageDialog>([&, question](app::MessageDialog *dialog) {
                question->heading = dialog->heading();
                done = chooseFileThenOk(archive);
                dialog->buttonList().first()->click(); // DA
            });
            window.restoreButton()->click();
            QCOMPARE(question->heading, QString("Restaurare date"));
            QVERIFY(done && done->shown);
            QCOMPARE(done->heading, QString("Informatie"));
            QCOMPARE(s.endProgramCalls, 1); // the program ends after a restore
        }
        QCOMPARE(readFile(data / "Nota.txt"), std::string("inainte"));
        QVERIFY(!std::filesystem::exists(data / "Nou.txt"));
        QVERIFY(std::filesystem::exists(data / "Gospodar.dbf"));
    }

    void restoreIsForTheAdministratorOnly_data()
    {
        QTest::addColumn<int>("grade");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ADMIN") << 0 << true;
        QTest::newRow("OPERATOR DE ROL") << 1 << false;
    }
    void restoreIsForTheAdministratorOnly()
    {
        QFETCH(int, grade);
        QFETCH(bool, enabled);
        testing::StartedSession s;
        s.session->user.grade = static_cast<storage::Grade>(grade);
        app::BackupWindow window(*s);
        QCOMPARE(window.restoreButton()->isEnabled(), enabled);
        QVERIFY(window.saveButton()->isEnabled());
    }

    void givingUpTheChoiceSavesNothing()
    {
        testing::StartedSession s;
        app::BackupWindow window(*s);
        window.show();
        whenModal<QFileDialog>([](QFileDialog *dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::DirectConnection); });
        window.saveButton()->click();
        QVERIFY(window.isVisible());
        for (const auto &entry : std::filesystem::directory_iterator(s.dir.path()))
            QVERIFY(entry.path().extension() != ".kdr");
    }
};

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
