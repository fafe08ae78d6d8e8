// The documents the cashier issues from the collection window, wired by the documents'
// actions: the summons with its approval window, and the fiscal certificate with its window
// (the number taken only on acceptance, the register's box and folder, the purposes kept).

#include "opened_files.h"
#include "session_fixture.h"
#include "ui_test_support.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "app/ui/MainWindow.h"
#include "base/clock.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "collections/ui/CollectionWindow.h"
#include "documents/ui/CertificateWindow.h"
#include "documents/ui/DocumentActions.h"
#include "documents/ui/SummonsApprovalWindow.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <ctime>
#include <fstream>

using namespace kadrela;
using collections::ui::CollectionWindow;
using documents::ui::CertificateWindow;
using documents::ui::SummonsApprovalWindow;

// Each slot runs on a fresh session built by init and torn down by cleanup, so numbers, settings
// and tables start over for every test.
class TestDeskDocuments : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::StartedSession> s;
    // The main window the document actions are connected to; cleanup destroys it before the
    // session it was wired to.
    std::unique_ptr<app::MainWindow> main;
    std::unique_ptr<testing::OpenedFiles> opened;

    // Quotes the path of a table file inside the session's data folder so it can be placed into
    // SQL text.
    std::string table(const char *file) { return base::quoteSql(storage::tablePath(s->data(), file)); }
    // Gives a query's result as text, columns joined by "|" and each row ended by a newline; a
    // query with no rows gives an empty string.
    std::string rows(const std::string &select)
    {
        auto rs = engine::Database().query(select);
        std::string out;
        for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
            for (int c = 0; c < rs.columnCount(); ++c)
                out += (c ? "|" : "") + rs.text(rs.columnName(c));
            out += "\n";
        }
        return out;
    }
    std::string setting(const char *key)
    {
        // Reads a key of the SERVER section from the settings file, or an empty string when the
        // key is missing.
        return base::IniFile(storage::settingsIniPath(s->data())).find("SERVER", key).value_or("");
    }
    // With KADRELA_SCREENSHOTS set, the window as it shows now, for a person to look at.
    static void screenshot(QWidget *w, const QString &name)
    {
        const QByteArray dir = qgetenv("KADRELA_SCREENSHOTS");
        if (!dir.isEmpty())
            w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Gives the message of the balloon now shown, followed by "@" and the object name of its
    // field, so a test checks both the text and the field; with no balloon it gives an empty
    // string.
    static QString balloon()
    {
        auto *b = app::FieldBalloon::current();
        return b ? b->text() + "@" + b->field()->objectName() : QString();
    }

private slots:
    void init()
    {
        // The clock is fixed at noon on 15.05.2013 (tm_mon is zero-based, so 4 is May) before the
        // session starts; tm_isdst -1 lets mktime choose daylight saving, and noon keeps the day
        // unchanged by an hour's shift.
        std::tm t{};
        t.tm_year = 2013 - 1900;
        t.tm_mon = 4;
        t.tm_mday = 15;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        base::Clock::set(std::chrono::system_clock::from_time_t(std::mktime(&t)));
        s = std::make_unique<testing::StartedSession>();
        s->loginAdministrator();
        engine::Database db;
        // Household 1 is a natural person with a CNP and household 2 a legal person without one,
        // which certificateFromTheDesk needs for its refusal.
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
                     " (1, \"Bran\", \"12\", \"POPESCU ION\", \"1800101080011\", \"Str. Mare 1\", \"FIZICA\", \"NU\"),"
                     " (2, \"Bran\", \"13\", \"SC LEMN SRL\", \"\", \"Str. Mica 2\", \"JURIDICA\", \"NU\")");
        // 100 lei left from last year: a summons line with its increases.
        db.execute("INSERT INTO " + table("SoldCalc.dbf")
                   + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, DATOR, DATORI) VALUES"
                     " (1, 1, \"Bran\", \"12\", \"Impozit pe cladiri\", 0, 0, 100, 100),"
                     " (2, 2, \"Bran\", \"13\", \"Impozit pe cladiri\", 0, 0, 100, 100)");
        // The actions are connected to this main window with the session before any desk window is
        // opened.
        main = std::make_unique<app::MainWindow>();
        documents::ui::connectDocumentActions(*main, **s);
        opened = std::make_unique<testing::OpenedFiles>();
    }
    void cleanup()
    {
        // Pending modal handlers are cancelled first, so none fires after the windows below are
        // destroyed; everything else is released in the reverse order of init.
        testing::cancelPendingPollers();
        opened.reset();
        main.reset();
        s.reset();
        base::Clock::reset();
    }

    void summonsFromTheDesk()
    {
        CollectionWindow desk(**s, 1, "Bran");
        QVERIFY(desk.opened());
        desk.show();
        // The balance is recomputed on 01.01.2013, yet issuing works on the clock's day, as the
        // date field shows afterwards.
        desk.recomputeOn(*base::Date::parse("01.01.2013"));
        QPushButton *issue = desk.button("Emitere Somatie si Titlu");
        QVERIFY(issue->isEnabled());

        // Given up in the approval window: nothing stored.
        auto shown = std::make_shared<QString>();
        // The handler is registered before the click because the approval window is modal and
        // would block the test until it closed.
        testing::whenModal<SummonsApprovalWindow>([shown](SummonsApprovalWindow *w) {
            *shown = w->totalLabel()->text();
            w->reject();
        });
        issue->click();
        // 100 lei of arrears on 15.05.2013 carry 8% in increases, so 100 + 8 = 108.
        QCOMPARE(*shown, QString("TOTAL : 108 lei."));
        QCOMPARE(desk.dateField()->text(), QString("15.05.2013"));
        // A rejected approval writes nothing to Somatii.dbf.
        QCOMPARE(rows("SELECT COUNT(*) AS N FROM " + table("Somatii.dbf")), std::string("0\n"));

        auto cut = std::make_shared<QStringList>();
        testing::whenModal<SummonsApprovalWindow>([cut](SummonsApprovalWindow *w) {
            *cut = testing::cutGridCells(w);
            screenshot(w, "summons-approval");
            w->saveButton()->click();
        });
        issue->click();
        const std::string day = std::to_string(base::Date::parse("15.05.2013")->dayNumber());
        QCOMPARE(rows("SELECT IDGOS, NR, DINDATA, SUMA, ANULAT FROM " + table("Somatii.dbf")),
                 "1|1|" + day + "|108|NU\n");
        QCOMPARE(rows("SELECT GRUPA, RAMASITA, CURENT, ACCESORII FROM " + table("SomDet.dbf")),
                 std::string("Impozit pe cladiri|100|0|8\n"));
        QCOMPARE(opened->names(), QStringList{"SomTit0.rtf"});
        // An empty list means the approval grid cut none of its cells.
        QCOMPARE(*cut, QStringList());

        // Once confirmed, it blocks the next one.
        engine::Database().execute("UPDATE " + table("Somatii.dbf") + " SET DATACONF=" + day);
        // The answer is prepared before the click; the message's lines are joined with spaces, and
        // &nbsp; is replaced so the text compares as plain words.
        auto blocked = testing::answerMessage("OK");
        issue->click();
        QCOMPARE(blocked->lines.join(" ").replace("&nbsp;", " "),
                 QString("La acest ROL mai este Somatia 1 / 15.05.2013 nesolutionata!"));
    }

    void certificateFromTheDesk()
    {
        // A legal person is refused at once.
        {
            CollectionWindow desk(**s, 2, "Bran");
            desk.show();
            desk.button("Certificat Fiscal PF")->click();
            // A legal person gets only a balloon and no certificate window opens.
            QCOMPARE(app::FieldBalloon::current() ? app::FieldBalloon::current()->text() : QString(),
                     QString("Contribuabilul trebuie sa fie Persoana Fizica!"));
        }

        CollectionWindow desk(**s, 1, "Bran");
        desk.show();
        QPushButton *certificate = desk.button("Certificat Fiscal PF");
        QVERIFY(certificate->isEnabled());
        auto refused = std::make_shared<QString>();
        testing::whenModal<CertificateWindow>([refused](CertificateWindow *w) {
            QCOMPARE(w->numberField()->text(), QString("1"));
            QCOMPARE(w->propertyLocalityField()->text(), QString("Bran"));
            QCOMPARE(w->registerFolderField()->text(), QString("Baza de date indisponibila."));
            // With no register folder found, ticking the box is refused: the balloon points to the
            // LocateRA field and the box is unticked again.
            w->registerBox()->setChecked(true);
            *refused = balloon();
            QVERIFY(!w->registerBox()->isChecked());
            w->requestNumberField()->setText("345");
            w->idSeriesField()->setText("BV");
            w->idNumberField()->setText("123456");
            // The purpose's extra spaces are collapsed before it is stored, as CFServeste.txt
            // shows below.
            w->purposeField()->setEditText("  Notariat   vanzare ");
            w->stampDutyField()->setText("2");
            screenshot(w, "certificate");
            w->chooseButton()->click();
        });
        certificate->click();
        QCOMPARE(*refused, QString("Baza de date Registru Agricol nedisponibila!@LocateRA"));
        QCOMPARE(opened->names(), QStringList{"Cert0.rtf"});
        // Accepting the window uses number 1, so the next one proposed is 2; the stamp duty of 2
        // and the unticked box are remembered as well.
        QCOMPARE(setting("CFNR"), std::string("2"));
        QCOMPARE(setting("CFTAXAT"), std::string("2"));
        QCOMPARE(setting("CFDINRA"), std::string("NU"));
        std::ifstream purposes(s->data() / "CFServeste.txt");
        std::string purpose;
        std::getline(purposes, purpose);
        // getline removes only the "\n", so the trailing "\r" shows the purposes file is written
        // with CRLF line endings.
        QCOMPARE(purpose, std::string("Notariat vanzare\r"));

        // The next window proposes the next number and the purpose used; a located register
        // folder is kept and checked, yet a window given up takes no number.
        const auto registerDir = s->dir / "RA";
        std::filesystem::create_directories(registerDir);
        std::ofstream(registerDir / "Cap2B.dbf") << "";
        auto second = std::make_shared<QStringList>();
        testing::whenModal<CertificateWindow>([second, registerDir](CertificateWindow *w) {
            *second << w->numberField()->text() << w->purposeField()->itemText(0) << w->stampDutyField()->text();
            // Registered inside the first handler so the file dialog opened by the locate button
            // is answered while the certificate window is still open.
            testing::whenModal<QFileDialog>([registerDir](QFileDialog *d) {
                testing::chooseInFileDialog(d, QString::fromStdString(registerDir.string() + "/"));
            });
            w->locateButton()->click();
            *second << w->registerFolderField()->text();
            w->registerBox()->setChecked(true);
            *second << (w->registerBox()->isChecked() ? "checked" : "unchecked");
            w->reject();
        });
        certificate->click();
        // The folder is given with a trailing "/" but shown without it; once located, ticking the
        // box stays ticked.
        QCOMPARE(*second, (QStringList{"2", "Notariat vanzare", "2", QString::fromStdString(registerDir.string()),
                                       "checked"}));
        // A rejected window leaves CFNR at 2, while the register choice and its folder are kept in
        // the settings all the same.
        QCOMPARE(setting("CFNR"), std::string("2"));
        QCOMPARE(setting("CFDINRA"), std::string("DA"));
        QCOMPARE(setting("CALEVO2010"), registerDir.string());
    }

    // Enter walks the certificate window's fields in the order they stand, the register's
    // box among them, and on the last one issues the certificate.
    void enterWalksTheCertificateFields()
    {
        CollectionWindow desk(**s, 1, "Bran");
        desk.show();
        // It starts as a failure message, so the test fails if the handler never runs.
        auto fault = std::make_shared<QString>(QStringLiteral("the window did not open"));
        testing::whenModal<CertificateWindow>([fault](CertificateWindow *w) {
            const auto named = [w](const char *name) { return w->findChild<QWidget *>(QLatin1String(name)); };
            *fault = testing::enterRoadFault({named("CFData"), w->requestNumberField(), named("CereData"),
                                              w->idTypeField(), w->idSeriesField(), w->idNumberField(),
                                              w->propertyField(), w->propertyLocalityField(), w->registerBox(),
                                              w->purposeField(), w->stampDutyField(), w->receiptNumberField(),
                                              named("TaxaChitData")},
                                             w->chooseButton());
            // If the Enter walk stopped before issuing, the window is still open and is rejected
            // so the modal loop can end.
            if (w->isVisible())
                w->reject();
        });
        desk.button("Certificat Fiscal PF")->click();
        QCOMPARE(*fault, QString());
        // Enter on the last field issued the certificate, as the opened Cert0.rtf shows.
        QCOMPARE(opened->names(), QStringList{"Cert0.rtf"});
    }
};

// QTEST_MAIN builds the test's main function; the included moc file provides the Q_OBJECT code for
// this class, which is declared in this source file.
QTEST_MAIN(TestDeskDocuments)
#include "tst_certificatewindow.moc"
