// The backup window: a save and a restore through its buttons, with the file choices made
// in the file dialog as a person would, and the restore reserved to the administrator.

#include "file_bytes.h"
#include "app/ui/BackupWindow.h"
#include "app/ui/ProgressWindow.h"
#include "session_fixture.h"
#include "ui_test_support.h"

#include <QFileDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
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
        kadrela::testing::chooseInFileDialog(dialog, QString::fromStdString(file.string()));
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

    // Packing a large data folder leaves the program alive: the event loop keeps running
    // (a timer keeps ticking, the progress window moves), Esc does not close the window
    // midway, and the archive is whole at the end.
    void savingALargeFolderKeepsTheProgramResponsive()
    {
        testing::StartedSession s;
        s.session->user.grade = storage::Grade::Admin;
        {
            // Poorly compressible bytes, so that deflating them takes a while (not a table: a
            // backup reads every table back and would rightly refuse random bytes as one).
            std::ofstream big(s.data() / "Mare.bin", std::ios::binary);
            std::uint32_t x = 2463534242u;
            std::string block(1 << 20, '\0');
            for (int mb = 0; mb < 24; ++mb) {
                for (char &c : block) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    c = char(x);
                }
                big.write(block.data(), std::streamsize(block.size()));
            }
        }
        const auto archive = s.dir / "mare.kdr";
        app::BackupWindow window(*s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QElapsedTimer clock;
        int ticksWhileBusy = 0;
        QList<int> positions; // of the progress window, as the ticks see it
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!window.busy())
                return;
            const app::ProgressWindow &progress = app::ProgressWindow::instance();
            if (progress.isVisible() && progress.maximum() > 0 && (positions.isEmpty() || positions.last() != progress.position()))
                positions.append(progress.position());
            ++ticksWhileBusy;
            if (ticksWhileBusy == 3)
                QTest::keyClick(&window, Qt::Key_Escape); // ignored while the work runs
        });
        clock.start();
        tick.start(10);
        auto saved = chooseFileThenOk(archive);
        window.saveButton()->click();
        tick.stop();
        const qint64 took = clock.elapsed();
        QVERIFY(saved->shown);
        QCOMPARE(saved->lines.value(0), QString("Salvare&nbsp;incheiata&nbsp;cu&nbsp;succes&nbsp;!"));
        // The window's loop went on while the work ran (without the worker it stood still for
        // the whole packing, and no tick would have seen it busy).
        QVERIFY2(ticksWhileBusy >= 3, qPrintable(QString("%1 ticks in %2 ms").arg(ticksWhileBusy).arg(took)));
        // The bar moves by bytes within the one large file (by files it would jump from 0 to
        // the end), and never back.
        QVERIFY2(positions.size() >= 4, qPrintable(QString("positions seen: %1").arg(positions.size())));
        for (int i = 1; i < positions.size(); ++i)
            QVERIFY2(positions[i] > positions[i - 1], qPrintable(QString("position %1 after %2").arg(positions[i]).arg(positions[i - 1])));
        QCOMPARE(window.result(), int(QDialog::Accepted)); // closed by the save, not by the Esc
        QVERIFY(std::filesystem::file_size(archive) > 20u * 1024 * 1024);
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
        // Disabled, it says who may use it.
        QCOMPARE(window.restoreButton()->toolTip().contains("ADMIN"), !enabled);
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
