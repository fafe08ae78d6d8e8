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
#include "storage/data_folder.h"
#include "storage/ui/AdministratorWindow.h"
#include "storage/ui/LocalityDialog.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QScreen>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

// Drives the administrator window over a StartedSession logged in as administrator, and checks it
// against the constants' catalogue and the stored settings. edit() fetches a field by name as a
// line edit, which gives null for combo boxes and check boxes. entryOf() maps a catalogue page to
// its navigation row, and that row is also its index in the page stack. Each test builds its own
// session and window. Reopened windows and fresh SettingsStore loads from s.data() show what
// reached the data folder, not what the session holds in memory. Answers to modal questions are
// set up through answerMessage or whenModal before the click that raises them.
QLineEdit *edit(storage::AdministratorWindow &w, const char *name)
{
    return qobject_cast<QLineEdit *>(w.field(name));
}

int entryOf(storage::AdminPage page)
{
    // The position in adminPages() is the row; for example, a page listed fourth gives 3. -1 means
    // the list lacks the page, and pages()->widget(-1) then returns null.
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
        // The 13 rows include heading rows, which is why entry numbers below skip some values.
        QCOMPARE(w.navigation()->count(), 13);
        QCOMPARE(w.navigation()->item(0)->text(), QString("   - general"));
        QCOMPARE(w.navigation()->item(2)->text(), QString("TAXE - Valori fixate"));
        QCOMPARE(w.navigation()->item(12)->text(), QString("   - mijloace de transport pe apa"));
        // Row 2 is a heading row; because it is not selectable, showEntry must ignore it.
        QVERIFY(!(w.navigation()->item(2)->flags() & Qt::ItemIsSelectable));
        w.showEntry(4);
        w.showEntry(2); // the heading is not a page
        // The stack is still on page 4, so showing a heading changes nothing. Navigation rows and
        // stack indexes stay matched one to one, headings included.
        QCOMPARE(w.pages()->currentIndex(), 4);
    }

    void everyConstantHasItsFieldAndLabelOnItsPage()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        // For every catalogue constant, three checks: a field with its name exists, it lies on the
        // page its definition names, and, when the definition has a label, some label on that page
        // shows exactly that text.
        for (const storage::ConstantDef &def : storage::constantCatalogue()) {
            QWidget *f = w.field(QString::fromStdString(def.name));
            QVERIFY2(f, def.name.c_str());
            QWidget *page = w.pages()->widget(entryOf(def.page));
            QVERIFY2(page->isAncestorOf(f), def.name.c_str());
            if (!def.label.empty()) {
                bool labelled = false;
                // Any QLabel anywhere on the page counts, since labels may sit in nested layouts
                // away from their field.
                for (QLabel *label : page->findChildren<QLabel *>())
                    labelled = labelled || label->text() == QString::fromStdString(def.label);
                QVERIFY2(labelled, def.label.c_str());
            }
        }
        // Defaults of a new data folder, shown in their fields.
        QCOMPARE(edit(w, "EC1ZA")->text(), QString("40"));
        QCOMPARE(edit(w, "ERED")->text(), QString("7"));
        QCOMPARE(qobject_cast<QComboBox *>(w.field("ComboBox3"))->currentText(), QString("IV"));
        // Compared as a number, so that "30" and a formatted "30.00" both pass.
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
            // A successful save also closes the window.
            QVERIFY(!w.isVisible());
        }
        // The session's settings take the new value straight away, before any reload.
        QCOMPARE(s.session->settings.text("EC1ZA"), std::string("45.5"));
        // The window reads what was stored, not what the session held.
        s.session->settings = storage::SettingsStore();
        s.session->settings.load(s.data());
        storage::AdministratorWindow again(*s);
        QCOMPARE(edit(again, "EC1ZA")->text(), QString("45.5"));
        QCOMPARE(edit(again, "PrimariaLab")->text(), QString("Primaria Comunei Deal"));
        QCOMPARE(qobject_cast<QComboBox *>(again.field("ComboBox3"))->currentText(), QString("II"));
        QVERIFY(qobject_cast<QCheckBox *>(again.field("PreviewC"))->isChecked());
        // Compared as a number for the same reason as the default above: the field may show 0.5 in
        // another format.
        QCOMPARE(edit(again, "CotaPJC1")->text().toDouble(), 0.5);
    }

    // Leaving with edits not saved asks first; DA saves, NU drops, RENUNT stays. Without
    // edits the window just closes.
    void leavingWithUnsavedEditsAsks_data()
    {
        QTest::addColumn<QString>("typed"); // "" leaves the field as it was
        QTest::addColumn<bool>("escape");   // Esc rather than "Renunt la schimbari"
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("stored");
        // Only the first row uses the "Renunt la schimbari" button; the rest press Esc. "0" is
        // AUTO1's value in a new data folder, so only the DA row stores "99".
        QTest::newRow("NU drops") << "99" << false << "NU" << false << "0";
        QTest::newRow("DA saves") << "99" << true << "DA" << false << "99";
        QTest::newRow("RENUNT stays") << "99" << true << "RENUNT" << true << "0";
        QTest::newRow("no edit, no question") << "" << true << "" << false << "0";
    }
    void leavingWithUnsavedEditsAsks()
    {
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        QFETCH(QString, answer);
        QFETCH(bool, staysOpen);
        QFETCH(QString, stored);
        testing::StartedSession s;
        s.loginAdministrator();
        {
            storage::AdministratorWindow w(*s);
            w.show();
            QVERIFY(!w.hasUnsavedChanges());
            if (!typed.isEmpty())
                edit(w, "AUTO1")->setText(typed);
            // When no question is expected, the ShownMessage is one that nothing answers, so its
            // shown flag must stay false for the row to pass.
            auto question = answer.isEmpty() ? std::make_shared<testing::ShownMessage>() : answerMessage(answer);
            if (escape)
                QTest::keyClick(&w, Qt::Key_Escape);
            else
                w.cancelButton()->click();
            QCOMPARE(question->shown, !answer.isEmpty());
            if (question->shown) {
                QCOMPARE(question->heading, QString("Date nememorate"));
                // DA is the default button, so pressing Enter at the question keeps the edits
                // rather than losing them.
                QCOMPARE(question->defaultButton, QString("DA")); // saving is harmless
            }
            QCOMPARE(w.isVisible(), staysOpen);
            if (staysOpen)
                QCOMPARE(edit(w, "AUTO1")->text(), typed);
        }
        storage::AdministratorWindow again(*s);
        // The reopened window and the session's own settings must both show the stored outcome:
        // "99" only after DA.
        QCOMPARE(edit(again, "AUTO1")->text(), stored);
        QCOMPARE(s.session->settings.text("AUTO1"), stored.toStdString());
    }

    // The water vehicles' items stand in their numbered order.
    void waterVehiclesInNumberedOrder()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        const int entry = entryOf(storage::AdminPage::WaterVehicles);
        w.showEntry(entry);
        QWidget *page = w.pages()->widget(entry);
        QList<QPair<int, QString>> shown; // top edge, leading number
        // Only labels that start with a digit and a point count as numbered items. They are keyed
        // by the top edge of each label in page coordinates, so nested layouts do not change the
        // order.
        for (QLabel *label : page->findChildren<QLabel *>()) {
            const QString text = label->text();
            // Only the first character is taken as the number, so the check covers items 1 to 8.
            if (text.size() > 1 && text[0].isDigit() && text[1] == '.')
                shown.append({label->mapTo(page, QPoint(0, 0)).y(), text.left(1)});
        }
        // Sorting by the top edge gives the order on screen; the numbers must then read 1 to 8
        // without gaps or swaps.
        std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList numbers;
        for (const auto &item : shown)
            numbers << item.second;
        QCOMPARE(numbers, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    }

    // After start-up fell back to the local database, the page does not show the unreachable
    // folder as the server in use.
    void unreachableServerIsNotShownAsInUse()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        // Both the registry entry and the start-up state point at a path that does not exist, and
        // the start-up is marked as having rejected it, as happens after a fall back to the local
        // database.
        s.session->registry.write("SERVER", "/nu/exista/server");
        s.session->startup.serverPath = "/nu/exista/server";
        s.session->startup.serverRejected = true;
        storage::AdministratorWindow w(*s);
        auto *server = w.findChild<QLineEdit *>(storage::ServerPathField);
        QVERIFY(server);
        QVERIFY(server->text().startsWith("/nu/exista/server"));
        // The field keeps the path, so the user can see what was tried, and adds "inaccesibil";
        // the full text is printed if the check fails.
        QVERIFY2(server->text().contains("inaccesibil"), qPrintable(server->text()));
    }

    // The window fits the screen with room for a taskbar, can be resized, and its pages
    // scroll down only.
    void fitsTheScreenAndPagesDoNotScrollSideways()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        // It can always be made small enough for 1366x768 with a taskbar; this screen is smaller.
        QVERIFY(w.minimumSizeHint().width() <= 1366 - 24);
        // TaskbarAllowance is kept free below the window both in the minimum height and in where
        // the window opens.
        QVERIFY(w.minimumSizeHint().height() <= 768 - storage::AdministratorWindow::TaskbarAllowance);
        // The bottom edge must be at least half the allowance above the bottom of the available
        // area.
        QVERIFY(w.frameGeometry().bottom() <= area.bottom() - storage::AdministratorWindow::TaskbarAllowance / 2);
        // A size grip, and a maximum size above the current size, mean the user can make the
        // window larger.
        QVERIFY(w.isSizeGripEnabled() && w.maximumSize().width() > w.width() && w.maximumSize().height() > w.height());
        for (int i = 0; i < w.pages()->count(); ++i) {
            auto *scroll = qobject_cast<QScrollArea *>(w.pages()->widget(i));
            QVERIFY(scroll);
            // Every page must be a QScrollArea with its horizontal bar always off, so wide content
            // has to wrap or shrink instead of scrolling sideways.
            QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }

    void lockRefusesSavingWithItsMessage()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        // Writes ADMINBLOCAT=da in the Server section of the data folder's settings file, then
        // reloads the session's settings so the window is built locked.
        base::IdentifierAllocator(storage::settingsIniPath(s.data())).set("Server", "ADMINBLOCAT", "da");
        s.session->settings.load(s.data());
        storage::AdministratorWindow w(*s);
        w.show();
        // The lock is said before anyone types, and the fields take no typing.
        QVERIFY(w.lockBanner()->isVisible());
        QVERIFY(edit(w, "EC1ZA")->isReadOnly());
        // Read-only only blocks typing; setText still changes the text, so the save below really
        // has an edit to refuse.
        edit(w, "EC1ZA")->setText("50");
        auto shown = answerMessage("OK");
        w.saveButton()->click();
        QVERIFY(shown->shown);
        QCOMPARE(shown->caption, QString("Eroare"));
        QCOMPARE(shown->heading, QString("Salvare constante"));
        // The message line is joined with &nbsp; so it stays on one line in the box.
        QCOMPARE(shown->lines, QStringList{"Nu&nbsp;mai&nbsp;puteti&nbsp;modifica&nbsp;nimic!"});
        // A refused save does not close the window.
        QVERIFY(w.isVisible()); // the window stays open
        w.reject();
        storage::SettingsStore stored;
        stored.load(s.data());
        // A fresh load shows that the default 40 survived both the attempted save and the
        // rejection.
        QCOMPARE(stored.text("EC1ZA"), std::string("40"));
    }

    void numberFieldsKeepToTheirForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // "4.2" allows up to four whole digits and two decimals: in "12345" the fifth digit is
        // refused, and in "-1.255" the sign is kept but the third decimal is refused.
        QTest::newRow("4.2 digits") << "EC1ZA" << "12345" << "1234";
        QTest::newRow("4.2 decimals") << "EC1ZA" << "-1.255" << "-1.25";
        // A "2.0" field takes no decimal point, so "7.5" loses only the point and shows "75".
        QTest::newRow("2.0 no point") << "ERED" << "7.5" << "75";
        QTest::newRow("3.6") << "ICCA" << "1.1234567" << "1.123456";
        QTest::newRow("letters") << "G1A" << "a1b2" << "12";
        // A text field of length 12 keeps the first 12 of the 15 characters typed.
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
        // The field is cleared first so its default (40 for EC1ZA) does not mix with the
        // characters typed.
        f->clear();
        // Typing character by character goes through the field's checks one key at a time, unlike
        // setText.
        QTest::keyClicks(f, typed);
        QCOMPARE(f->text(), shown);
    }

    void localityTypedWithExtraSpacesIsStoredSqueezed()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        // Entry 1 is the page with the localities grid and its buttons.
        w.showEntry(1);
        qobject_cast<QComboBox *>(w.field("ComboBox2"))->setCurrentText("C"); // presets the new locality's zone
        // The callback runs later, inside the click on "Adauga", so it writes through a shared
        // pointer that the test reads after the click returns.
        auto preset = std::make_shared<QString>();
        whenModal<storage::LocalityDialog>([preset](storage::LocalityDialog *d) {
            *preset = d->windowTitle() + "|" + d->zoneField()->currentText() + "|" + d->rankField()->currentText();
            QTest::keyClicks(d->nameField(), "  valea   mare  ");
            QTest::keyClick(d->nameField(), Qt::Key_Return);
            // Enter on the name moves to the zone, and Enter on the zone moves to the rank.
            QTest::keyClick(d->zoneField(), Qt::Key_Return);
            QTest::keyClick(d->rankField(), Qt::Key_Return); // Enter on the rank presses "&Memoreaza"
        });
        w.localityButton("Adauga")->click();
        // The new locality starts with zone C, taken from ComboBox2, and rank IV.
        QCOMPARE(*preset, QString("Adaugare zona|C|IV"));
        const auto stored = storage::listLocalities(s.data());
        QCOMPARE(stored.size(), size_t(1));
        // The name is trimmed, inner runs of spaces are squeezed to one, and letters are
        // upper-cased: "  valea   mare  " becomes "VALEA MARE".
        QCOMPARE(stored[0].name, std::string("VALEA MARE"));
        QCOMPARE(stored[0].zone, std::string("C"));
        QCOMPARE(w.localitiesGrid()->model()->data(w.localitiesGrid()->model()->index(0, 0)).toString(), QString("VALEA MARE"));

        // The same name again: the balloon, the dialog stays until Esc.
        auto balloon = std::make_shared<QString>();
        whenModal<storage::LocalityDialog>([balloon](storage::LocalityDialog *d) {
            // In lower case this still matches the stored "VALEA MARE", so the save must be
            // refused.
            QTest::keyClicks(d->nameField(), "valea mare");
            d->saveButton()->click();
            if (auto *b = app::FieldBalloon::current())
                *balloon = b->text();
            QVERIFY(d->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w.localityButton("Adauga")->click();
        QCOMPARE(*balloon, QString("Localitatea specificat exista deja!"));
        // The refused save adds nothing: there is still one locality.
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
        // The button has no text to find it by, so it is found by its accessible name.
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->accessibleName() == "Modificare cale server.")
                set = b;
        QVERIFY(set);
        auto done = std::make_shared<testing::ShownMessage>();
        // The answer to the message that follows the choice is set up inside the file dialog
        // callback, so it is waiting when the chosen folder is accepted and the confirmation
        // appears.
        whenModal<QFileDialog>([&server, done](QFileDialog *dialog) {
            answerMessage("OK", done);
            kadrela::testing::chooseInFileDialog(dialog, QString::fromStdString(server.data().string()));
        });
        set->click();
        QCOMPARE(done->heading, QString("Conectat la server"));
        // The chosen folder is written to the registry as SERVER.
        QCOMPARE(s.session->registry.read("SERVER"), server.data().string());
        // endProgram is called exactly once, and the window closes.
        QCOMPARE(s.endProgramCalls, 1);
        QVERIFY(!w.isVisible());
    }

    // On every page Enter walks from the first constant through each of the page's constants,
    // never twice and never off the page; on the last field it saves that page and the window
    // stays: an edit on the page is stored, an edit on another page is not.
    void enterWalksEveryPageAndSavesItFromItsLastField()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        // Heading rows are skipped; every other row is tried as a page of its own.
        for (int entry = 0; entry < w.navigation()->count(); ++entry) {
            if (!(w.navigation()->item(entry)->flags() & Qt::ItemIsSelectable))
                continue;
            w.showEntry(entry);
            QWidget *page = w.pages()->widget(entry);
            QList<QWidget *> constants;
            QString typedName, otherName;
            // Splits the catalogue: this page's constants in catalogue order, with the first of
            // them as the field to edit, and the first line-edit constant of any other page as
            // otherName.
            for (const storage::ConstantDef &def : storage::constantCatalogue()) {
                const QString name = QString::fromStdString(def.name);
                if (entryOf(def.page) != entry) {
                    if (otherName.isEmpty() && qobject_cast<QLineEdit *>(w.field(name)))
                        otherName = name;
                    continue;
                }
                constants << w.field(name);
                if (typedName.isEmpty())
                    typedName = name;
            }
            // Pages with no constants have nothing for Enter to walk.
            if (constants.isEmpty())
                continue;
            const QString where = w.navigation()->item(entry)->text().trimmed();
            // A snapshot taken before the walk, so the check afterwards can show that the other
            // page's value stayed unsaved.
            storage::SettingsStore before;
            before.load(s.data());
            QString value;
            if (auto *typed = qobject_cast<QLineEdit *>(w.field(typedName))) {
                // A field with a validator is treated as a number and raised by 7, for example
                // "40" becomes "47"; any other field gets an "X" added.
                value = typed->validator() ? QString::number(typed->text().toInt() + 7) : typed->text() + "X";
                typed->setText(value);
            } else {
                auto *chosen = qobject_cast<QComboBox *>(w.field(typedName));
                QVERIFY2(chosen && chosen->count() > 1, qPrintable(where + ": " + typedName));
                // Moves to the next item, wrapping from the last to the first, so the value always
                // changes; this is why at least two items are needed.
                chosen->setCurrentIndex((chosen->currentIndex() + 1) % chosen->count());
                value = chosen->currentText();
            }
            auto *other = qobject_cast<QLineEdit *>(w.field(otherName));
            const QString otherWas = other->text();
            // Set to whichever of "3" and "4" differs from what the field held, so it is always a
            // real edit.
            other->setText(otherWas == "3" ? "4" : "3");

            QList<QWidget *> walked{constants.first()};
            constants.first()->setFocus(Qt::OtherFocusReason);
            // The cap of 200 presses keeps a wrong route from looping for ever; a field reached
            // twice already fails sooner.
            for (int presses = 0; presses < 200; ++presses) {
                QTest::keyClick(walked.last(), Qt::Key_Return);
                QWidget *now = w.focusWidget();
                // An editable combo box has its own line edit, which takes the focus; the combo
                // box is counted in place of that line edit.
                if (auto *combo = qobject_cast<QComboBox *>(now ? now->parentWidget() : nullptr))
                    now = combo; // an editable list's own line
                QVERIFY2(w.isVisible(), qPrintable(where + ": Enter closed the window"));
                // Focus that stays on the last field reached means Enter saved instead of moving
                // on, which ends the walk.
                if (now == walked.last() || walked.last()->isAncestorOf(now))
                    break;
                QVERIFY2(now && page->isAncestorOf(now), qPrintable(where + ": Enter left the page"));
                QVERIFY2(!walked.contains(now), qPrintable(where + ": " + now->objectName() + " reached twice"));
                walked << now;
            }
            for (QWidget *f : constants)
                QVERIFY2(walked.contains(f), qPrintable(where + ": " + f->objectName() + " not reached"));

            storage::SettingsStore stored;
            stored.load(s.data());
            QCOMPARE(QString::fromStdString(stored.text(typedName.toStdString())), value);
            // The other page's edit was not stored by this page's save.
            QCOMPARE(stored.text(otherName.toStdString()), before.text(otherName.toStdString()));
            // That edit is still pending, so the window still reports unsaved changes.
            QVERIFY2(w.hasUnsavedChanges(), qPrintable(where + ": the other page's edit counts as saved"));
            other->setText(otherWas);
            // Putting the old text back clears the flag: unsaved changes are judged by comparing
            // with the stored values.
            QVERIFY2(!w.hasUnsavedChanges(), qPrintable(where));
        }
        QVERIFY(w.isVisible());
    }

    void explicatiiShowsTheThreeLines()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        // Entry 3 is the page with the "Explicatii" button.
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
        // The explanation comes as one message with exactly three lines.
        QCOMPARE(shown->lines.size(), 3);
    }
};

QTEST_MAIN(TestAdministratorWindow)
#include "tst_administratorwindow.moc"
