// The register of summonses: ordering by a column title while staying on the same summons,
// the confirmation with its two-day rule, the cancellation with a reason the register can
// hold, the messages of an empty register and the grid exported to a spreadsheet.

#include "opened_files.h"
#include "session_fixture.h"
#include "ui_test_support.h"
#include "xlrd_check.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "base/sql_quote.h"
#include "documents/ui/SummonsCancelWindow.h"
#include "documents/ui/SummonsConfirmWindow.h"
#include "documents/ui/SummonsRegisterWindow.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace kadrela;
using documents::ui::SummonsCancelWindow;
using documents::ui::SummonsConfirmWindow;
using documents::ui::SummonsRegisterWindow;

// The slots share no session. Each one fills its own data through fill, then drives the register
// and its dialogs. Summonses are addressed by IDSOM, which fill makes equal to NR.
class TestSummonsRegisterWindow : public QObject {
    Q_OBJECT

    std::string table(testing::StartedSession &s, const char *file)
    {
        // Gives the quoted path of a table in the session's data folder, ready to splice into SQL
        // text.
        return base::quoteSql(storage::tablePath(s.data(), file));
    }

    // Two households with a summons each: ANTON's (NR 7) issued on 10.05.2013, POPESCU's
    // (NR 3) on 02.04.2013.
    void fill(testing::StartedSession &s)
    {
        engine::Database db;
        db.execute("INSERT INTO " + table(s, "Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
                     " (1, \"Bran\", \"12\", \"POPESCU ION\", \"1800101080011\", \"Str. Mare 1\", \"FIZICA\", \"NU\"),"
                     " (2, \"Bran\", \"13\", \"ANTON ANA\", \"2800101080012\", \"Str. Mica 2\", \"FIZICA\", \"NU\")");
        // Dates are stored as day numbers, so each literal date is parsed and spliced in as its
        // dayNumber. The optional from parse is dereferenced, so the fixed strings here must
        // parse.
        const auto dayNumber = [](const char *d) { return std::to_string(base::Date::parse(d)->dayNumber()); };
        // DATACONF 0 and ANULAT "NU" leave both summonses unconfirmed and not cancelled. SUMA is
        // 250 for POPESCU and 90 for ANTON.
        db.execute("INSERT INTO " + table(s, "Somatii.dbf")
                   + " (IDSOM, IDGOS, NR, DINDATA, SUMA, DATACONF, ANULAT, OBS, TIPCONF) VALUES"
                     " (3, 1, 3, " + dayNumber("02.04.2013") + ", 250, 0, \"NU\", \"\", \"\"),"
                     " (7, 2, 7, " + dayNumber("10.05.2013") + ", 90, 0, \"NU\", \"\", \"\")");
    }

    // A column of the grid, top to bottom, joined by '|'.
    static QString column(SummonsRegisterWindow &w, int c)
    {
        QStringList out;
        // Reads the model row by row up to rowCount, so the result follows the grid's current
        // order.
        for (int r = 0; r < w.rowCount(); ++r)
            out << w.model()->row(r)[c];
        return out.join('|');
    }

    static QString balloon()
    {
        auto *b = app::FieldBalloon::current();
        // Gives "text@objectName" for the balloon on screen, or an empty string when none is
        // shown.
        return b ? b->text() + "@" + b->field()->objectName() : QString();
    }

private slots:
    void cleanup() { testing::cancelPendingPollers(); }

    void orderConfirmAndCancel()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        fill(s);
        SummonsRegisterWindow window(*s);
        window.show();
        QCOMPARE(column(window, 0), QString("ANTON ANA|POPESCU ION"));
        QCOMPARE(column(window, 5), QString("10.05.2013|02.04.2013"));
        // Column 9 is the confirmation date. It shows " - " while DATACONF is still 0.
        QCOMPARE(column(window, 9), QString(" - | - "));

        // A click on "Din data" orders by the issue date and stays on ANTON's summons.
        window.selectSummons(7);
        emit window.grid()->horizontalHeader()->sectionClicked(5);
        QCOMPARE(window.orderedBy(), std::string("DINDATA"));
        // Ordered by DINDATA, POPESCU (02.04.2013) now comes before ANTON (10.05.2013).
        QCOMPARE(column(window, 0), QString("POPESCU ION|ANTON ANA"));
        QCOMPARE(window.selected(), std::optional<int64_t>(7));

        // Confirmed one day after the issue: refused at the date; two days after: stored.
        auto refused = std::make_shared<QString>();
        // The dialog opens on 12.05.2013, two days after the issue on 10.05.2013. Setting
        // 11.05.2013, one day after, is refused at DataConf; going back to 12.05 is then saved.
        testing::whenModal<SummonsConfirmWindow>([refused](SummonsConfirmWindow *d) {
            QCOMPARE(d->dateField()->date(), QDate(2013, 5, 12));
            d->dateField()->setDate(QDate(2013, 5, 11));
            d->saveButton()->click();
            *refused = balloon();
            d->dateField()->setDate(QDate(2013, 5, 12));
            d->kindField()->setCurrentText("INTERNET");
            d->saveButton()->click();
        });
        window.confirmButton()->click();
        QCOMPARE(*refused, QString("Data Confirmarii ese incorecta!@DataConf"));
        QCOMPARE(window.selected(), std::optional<int64_t>(7));
        // ANTON's summons is row 1 under the DINDATA order, so its confirmation date and kind
        // appear there.
        QCOMPARE(window.model()->row(1)[9], QString("12.05.2013"));
        QCOMPARE(window.model()->row(1)[10], QString("INTERNET"));
        // The screenshot is saved only when KADRELA_SCREENSHOTS names a folder.
        if (const QByteArray dir = qgetenv("KADRELA_SCREENSHOTS"); !dir.isEmpty())
            window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/summons-register.png"));

        // The reason field holds what the register keeps (32 characters); a reason of two
        // letters is refused before anything is asked.
        auto shown = std::make_shared<QString>();
        testing::whenModal<SummonsCancelWindow>([shown](SummonsCancelWindow *d) {
            // "ab" is put in through setEditText, and the press is refused with the balloon at
            // Motiv.
            d->reasonField()->setEditText("ab");
            d->saveButton()->click();
            *shown = balloon();
            d->reasonField()->lineEdit()->clear();
            // The long reason is typed key by key, so the field's own length limit applies. Of its
            // 47 characters, only the first 32 are kept: "Achitat integral la casieria pri".
            QTest::keyClicks(d->reasonField()->lineEdit(), "Achitat integral la casieria primariei din Bran");
            d->saveButton()->click();
        });
        // Set before the click that opens the cancel dialog, this handler answers "DA" to the
        // question asked before cancelling. The record also keeps that question's default button.
        auto asked = testing::answerMessage("DA");
        window.cancelButton()->click();
        QCOMPARE(*shown, QString("Lipseste motivul!@Motiv"));
        QVERIFY(asked->shown);
        QCOMPARE(asked->defaultButton, QString("NU"));
        QCOMPARE(window.model()->row(1)[6], QString("DA"));
        QCOMPARE(window.model()->row(1)[7], QString("Achitat integral la casieria pri"));
        // Reading the table directly shows the 32-character reason reached Somatii.dbf, not only
        // the grid.
        auto rs = engine::Database().query("SELECT ANULAT, OBS FROM " + table(s, "Somatii.dbf") + " WHERE IDSOM=7");
        QCOMPARE(QString::fromStdString(rs.text("OBS")), QString("Achitat integral la casieria pri"));
    }

    // Enter in the register's two dialogs: the date passes on to the kind of confirmation,
    // and the last field of each stores what was entered.
    void enterWalksTheDialogs()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        fill(s);
        // The dialog is built directly for summons 7 with its issue date of 10.05.2013. Its date
        // field starts two days later, which is what Enter stores.
        SummonsConfirmWindow confirm(s.data(), 7, "ANTON ANA", *base::Date::parse("10.05.2013"));
        confirm.show();
        confirm.kindField()->setCurrentText("INTERNET");
        QCOMPARE(testing::enterRoadFault({confirm.dateField(), confirm.kindField()}, confirm.saveButton()), QString());
        auto rs = engine::Database().query("SELECT DATACONF, TIPCONF FROM " + table(s, "Somatii.dbf") + " WHERE IDSOM=7");
        // DATACONF comes back as the day number of 12.05.2013, written as text.
        QCOMPARE(QString::fromStdString(rs.text("DATACONF")),
                 QString::number(base::Date::parse("12.05.2013")->dayNumber()));
        QCOMPARE(QString::fromStdString(rs.text("TIPCONF")), QString("INTERNET"));

        // The reason comes in through the constructor. Enter on the single field saves once the
        // "DA" question is answered.
        SummonsCancelWindow cancel(s.data(), 3, "POPESCU ION", "Achitat la casierie");
        cancel.show();
        auto asked = testing::answerMessage("DA");
        QCOMPARE(testing::enterRoadFault({cancel.reasonField()}, cancel.saveButton()), QString());
        QVERIFY(asked->shown);
        rs = engine::Database().query("SELECT ANULAT, OBS FROM " + table(s, "Somatii.dbf") + " WHERE IDSOM=3");
        QCOMPARE(QString::fromStdString(rs.text("ANULAT") + "|" + rs.text("OBS")), QString("DA|Achitat la casierie"));
    }

    void emptyRegisterAndExport()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        {
            SummonsRegisterWindow window(*s);
            window.show();
            QCOMPARE(window.rowCount(), 0);
            // On an empty register, both Confirm and Cancel answer with a message box instead of
            // opening their dialogs.
            auto confirmed = testing::answerMessage("OK");
            window.confirmButton()->click();
            QCOMPARE(confirmed->lines.join(" ").replace("&nbsp;", " "), QString("Alegeti mai intai o somatie!"));
            auto cancelled = testing::answerMessage("OK");
            window.cancelButton()->click();
            QCOMPARE(cancelled->lines.join(" ").replace("&nbsp;", " "), QString("Nu aveti ce anula!"));
        }

        fill(s);
        // OpenedFiles gathers the files the window hands off for opening. Exactly one is expected
        // from the export.
        testing::OpenedFiles opened;
        SummonsRegisterWindow window(*s);
        window.show();
        window.exportButton()->click();
        QCOMPARE(opened.files.size(), 1);
        const auto file = window.lastExport();
        QCOMPARE(QString::fromStdString(file.filename().string()), QString("Somatii0.xls"));
        // In the spreadsheet, row 0 holds the titles, row 1 ANTON and row 2 POPESCU. v(1, 8) reads
        // ANTON's SUMA as 90.0, and numeric cells come back as floats such as 3.0.
        const std::string cells = kadrela::testing::xlrdPrint(file, "print(sh.row_values(0)[:6], sh.row_values(2)[:6], v(1, 8))");
        QCOMPARE(QString::fromStdString(cells).trimmed(),
                 QString("['Nume si prenume', 'ROL', 'CNP', 'Localitatea', 'Nr.', 'Din data'] "
                         "['POPESCU ION', '12', '1800101080011', 'Bran', 3.0, '02.04.2013'] 90.0"));
    }
};

QTEST_MAIN(TestSummonsRegisterWindow)
#include "tst_summonsregisterwindow.moc"
