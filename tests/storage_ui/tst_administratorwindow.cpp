// The administrator window over a started data folder: its pages come from the constants'
// catalogue, a saved constant is there when the window opens again, the lock refuses the save,
// unsaved edits are dropped, number fields keep to their form, localities are stored squeezed.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "base/identifiers.h"
#include "session_fixture.h"
#include "storage/constants_catalogue.h"
#include "storage/localities.h"
#include "storage/settings_store.h"
#include "storage/ui/AdministratorWindow.h"
#include "storage/ui/LocalityDialog.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

QLineEdit *edit(storage::AdministratorWindow &w, const char *name)
{
    return qobject_cast<QLineEdit *>(w.field(name));
}

int entryOf(storage::AdminPage page)
{
    const auto &pages = storage::adminPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].page == page)
            return int(i);
    }
    return -1;
}

} // namespace

class TestAdministratorWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void navigationListsThirteenEntriesWithAHeading()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        QCOMPARE(w.windowTitle(), QString("Administrator program"));
        QCOMPARE(w.navigation()->count(), 13);
        QCOMPARE(w.navigation()->item(0)->text(), QString("   - general"));
        QCOMPARE(w.navigation()->item(2)->text(), QString("TAXE - Valori fixate"));
        QCOMPARE(w.navigation()->item(12)->text(), QString("   - mijloace de transport pe apa"));
        QVERIFY(!(w.navigation()->item(2)->flags() & Qt::ItemIsSelectable));
        w.showEntry(4);
        w.showEntry(2); // the heading is not a page
        QCOMPARE(w.pages()->currentIndex(), 4);
    }

    void everyConstantHasItsFieldAndLabelOnItsPage()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        for (const storage::ConstantDef &def : storage::constantCatalogue()) {
            QWidget *f = w.field(QString::fromStdString(def.name));
            QVERIFY2(f, def.name.c_str());
            QWidget *page = w.pages()->widget(entryOf(def.page));
            QVERIFY2(page->isAncestorOf(f), def.name.c_str());
            if (!def.label.empty()) {
                bool labelled = false;
                for (QLabel *label : page->findChildren<QLabel *>())
                    labelled = labelled || label->text() == QString::fromStdString(def.label);
                QVERIFY2(labelled, def.label.c_str());
            }
        }
        // Defaults of a new data folder, shown in their fields.
        QCOMPARE(edit(w, "EC1ZA")->text(), QString("40"));
        QCOMPARE(edit(w, "ERED")->text(), QString("7"));
        QCOMPARE(qobject_cast<QComboBox *>(w.field("ComboBox3"))->currentText(), QString("IV"));
        QCOMPARE(edit(w, "CotaPJC3")->text().toDouble(), 30.0);
    }

    void savedConstantIsThereAfterReopening()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        {
            storage::AdministratorWindow w(*s);
            w.show();
            edit(w, "EC1ZA")->setText("45.5");
            edit(w, "PrimariaLab")->setText("Primaria Comunei Deal");
            qobject_cast<QComboBox *>(w.field("ComboBox3"))->setCurrentText("II");
            qobject_cast<QCheckBox *>(w.field("PreviewC"))->setChecked(true);
            edit(w, "CotaPJC1")->setText("0.5");
            w.saveButton()->click();
            QVERIFY(!w.isVisible());
        }
        QCOMPARE(s.session->settings.text("EC1ZA"), std::string("45.5"));
        // The window reads what was stored, not what the session held.
        s.session->settings = storage::SettingsStore();
        s.session->settings.load(s.data());
        storage::AdministratorWindow again(*s);
        QCOMPARE(edit(again, "EC1ZA")->text(), QString("45.5"));
        QCOMPARE(edit(again, "PrimariaLab")->text(), QString("Primaria Comunei Deal"));
        QCOMPARE(qobject_cast<QComboBox *>(again.field("ComboBox3"))->currentText(), QString("II"));
        QVERIFY(qobject_cast<QCheckBox *>(again.field("PreviewC"))->isChecked());
        QCOMPARE(edit(again, "CotaPJC1")->text().toDouble(), 0.5);
    }

    void renuntDropsTheEdits()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        {
            storage::AdministratorWindow w(*s);
            w.show();
            edit(w, "AUTO1")->setText("99");
            w.cancelButton()->click();
        }
        storage::AdministratorWindow again(*s);
        QCOMPARE(edit(again, "AUTO1")->text(), QString("0"));
        QCOMPARE(s.session->settings.text("AUTO1"), std::string("0"));
    }

    void lockRefusesSavingWithItsMessage()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        base::IdentifierAllocator(storage::settingsIniPath(s.data())).set("Server", "ADMINBLOCAT", "da");
        s.session->settings.load(s.data());
        storage::AdministratorWindow w(*s);
        w.show();
        edit(w, "EC1ZA")->setText("50");
        auto shown = answerMessage("OK");
        w.saveButton()->click();
        QVERIFY(shown->shown);
        QCOMPARE(shown->caption, QString("Eroare"));
        QCOMPARE(shown->heading, QString("Salvare constante"));
        QCOMPARE(shown->lines, QStringList{"Nu&nbsp;mai&nbsp;puteti&nbsp;modifica&nbsp;nimic!"});
        QVERIFY(w.isVisible()); // the window stays open
        w.reject();
        storage::SettingsStore stored;
        stored.load(s.data());
        QCOMPARE(stored.text("EC1ZA"), std::string("40"));
    }

    void numberFieldsKeepToTheirForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("4.2 digits") << "EC1ZA" << "12345" << "1234";
        QTest::newRow("4.2 decimals") << "EC1ZA" << "-1.255" << "-1.25";
        QTest::newRow("2.0 no point") << "ERED" << "7.5" << "75";
        QTest::newRow("3.6") << "ICCA" << "1.1234567" << "1.123456";
        QTest::newRow("letters") << "G1A" << "a1b2" << "12";
        QTest::newRow("text 12") << "CUILab" << "RO1234567890123" << "RO1234567890";
    }
    void numberFieldsKeepToTheirForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        QLineEdit *f = edit(w, name.toLatin1().constData());
        QVERIFY(f);
        f->clear();
        QTest::keyClicks(f, typed);
        QCOMPARE(f->text(), shown);
    }

    void localityTypedWithExtraSpacesIsStoredSqueezed()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        w.showEntry(1);
        qobject_cast<QComboBox *>(w.field("ComboBox2"))->setCurrentText("C"); // presets the new locality's zone
        auto preset = std::make_shared<QString>();
        whenModal<storage::LocalityDialog>([preset](storage::LocalityDialog *d) {
            *preset = d->windowTitle() + "|" + d->zoneField()->currentText() + "|" + d->rankField()->currentText();
            QTest::keyClicks(d->nameField(), "  valea   mare  ");
            QTest::keyClick(d->nameField(), Qt::Key_Return);
            QTest::keyClick(d->zoneField(), Qt::Key_Return);
            QTest::keyClick(d->rankField(), Qt::Key_Return); // Enter on the rank presses "&Memoreaza"
        });
        w.localityButton("Adauga")->click();
        QCOMPARE(*preset, QString("Adaugare zona|C|IV"));
        const auto stored = storage::listLocalities(s.data());
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].name, std::string("VALEA MARE"));
        QCOMPARE(stored[0].zone, std::string("C"));
        QCOMPARE(w.localitiesGrid()->model()->data(w.localitiesGrid()->model()->index(0, 0)).toString(), QString("VALEA MARE"));

        // The same name again: the balloon, the dialog stays until Esc.
        auto balloon = std::make_shared<QString>();
        whenModal<storage::LocalityDialog>([balloon](storage::LocalityDialog *d) {
            QTest::keyClicks(d->nameField(), "valea mare");
            d->saveButton()->click();
            if (auto *b = app::FieldBalloon::current())
                *balloon = b->text();
            QVERIFY(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w.localityButton("Adauga")->click();
        QCOMPARE(*balloon, QString("Localitatea specificat exista deja!"));
        QCOMPARE(storage::listLocalities(s.data()).size(), size_t(1));
    }

    void choosingACompleteServerFolderStoresItAndEndsTheProgram()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        testing::StartedSession server; // a complete database elsewhere
        storage::AdministratorWindow w(*s);
        w.show();
        QPushButton *set = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->accessibleName() == "Modificare cale server.")
                set = b;
        QVERIFY(set);
        auto done = std::make_shared<testing::ShownMessage>();
        whenModal<QFileDialog>([&server, done](QFileDialog *dialog) {
            answerMessage("OK", done);
            dialog->selectFile(QString::fromStdString(server.data().string()));
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        set->click();
        QCOMPARE(done->heading, QString("Conectat la server"));
        QCOMPARE(s.session->registry.read("SERVER"), server.data().string());
        QCOMPARE(s.endProgramCalls, 1);
        QVERIFY(!w.isVisible());
    }

    void explicatiiShowsTheThreeLines()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        w.showEntry(3);
        QPushButton *explain = nullptr;
        for (QPushButton *b : w.pages()->currentWidget()->findChildren<QPushButton *>())
            if (b->text() == "Explicatii")
                explain = b;
        QVERIFY(explain);
        auto shown = answerMessage("OK");
        explain->click();
        QCOMPARE(shown->heading, QString("Explicatii"));
        QCOMPARE(shown->caption, QString("Informatie"));
        QCOMPARE(shown->lines.size(), 3);
    }
};

QTEST_MAIN(TestAdministratorWindow)
#include "tst_administratorwindow.moc"
