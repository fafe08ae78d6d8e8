#pragma once
// A started data folder for the register window's tests, with the administrator logged in,
// optionally filled with a demonstration town, and helpers to read the tables back.

#include "base/sql_quote.h"
#include "engine/database.h"
#include "register/demo_town.h"
#include "register/locality_list.h"
#include "register/ui/RegisterWindow.h"
#include "session_fixture.h"
#include "storage/schema.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <cmath>
#include <memory>

namespace kadrela::testing {

struct RegisterWindowFixture {
    StartedSession started;

    explicit RegisterWindowFixture(int demoHouseholds = 0)
    {
        started.loginAdministrator();
        if (demoHouseholds > 0)
            reg::buildDemoTown(data(), demoHouseholds, 7);
        reloadSession();
    }

    // What start-up reads again: the settings and constants, the list of localities.
    void reloadSession()
    {
        started.session->settings.load(data());
        started.session->startup.localities = reg::LocalityList::build(data()).names();
    }

    std::filesystem::path data() const { return started.data(); }
    app::Session &session() { return *started.session; }

    std::unique_ptr<reg::ui::RegisterWindow> open()
    {
        auto w = std::make_unique<reg::ui::RegisterWindow>(session());
        w->resize(1366, 740);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the register window did not become active");
        return w;
    }

    std::string table(const std::string &file) const { return base::quoteSql(storage::tablePath(data(), file)); }

    engine::ResultSet query(const std::string &sql) const
    {
        auto rs = engine::Database().query(sql);
        rs.first();
        return rs;
    }
    void execute(const std::string &sql) const { engine::Database().execute(sql); }

    int count(const std::string &file, const std::string &where) const
    {
        auto rs = query("SELECT Count(*) AS TOT FROM " + table(file) + " WHERE " + where);
        return int(std::lround(rs.number("TOT")));
    }

    void insertHousehold(int64_t idgos, const std::string &satul, const std::string &rol, const std::string &numep,
                         const std::string &cnp = "")
    {
        execute("INSERT INTO " + table("Gospodar.dbf")
                + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES ("
                + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", "
                + base::quoteSql(numep) + ", " + base::quoteSql(cnp)
                + ", \"\", \"FIZICA\", \"NU\", \"NU\", \"NU\", \"NU\", 0, \"\", \"NU\")");
    }
};

// Replaces a field's text by typing, as a person does.
inline void retype(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Chooses an entry of the navigation list with the arrow keys, as a person does.
inline void chooseByKeyboard(reg::ui::RegisterWindow &w, int entry)
{
    QListWidget *list = w.navigation();
    list->setFocus();
    while (list->currentRow() < entry)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentRow() > entry)
        QTest::keyClick(list, Qt::Key_Up);
}

} // namespace kadrela::testing
