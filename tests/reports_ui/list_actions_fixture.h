#pragma once
// The list entries of the main menu under test: a started data folder with the
// administrator logged in, the main window with one group of entries connected, and the
// files the lists open caught instead of handed to their programs.

#include "opened_files.h"
#include "session_fixture.h"
#include "ui_test_support.h"

#include "app/ui/MainWindow.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"


#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kadrela::testing {

struct ListActionsFixture {
    std::unique_ptr<StartedSession> s;
    std::unique_ptr<app::MainWindow> main;
    std::unique_ptr<OpenedFiles> opened;

    // A table's rows for the test: what follows the table's name in an INSERT.
    struct Rows {
        const char *file;
        std::string columnsAndValues;
    };

    // The started data folder gets the test's rows; then `connect` gives the main window its
    // entries (connectRegisterListActions, ...).
    void start(const std::vector<Rows> &seed, const std::function<void(app::MainWindow &, app::Session &)> &connect)
    {
        s = std::make_unique<StartedSession>();
        s->loginAdministrator();
        engine::Database db;
        for (const Rows &rows : seed)
            db.execute("INSERT INTO " + table(rows.file) + " " + rows.columnsAndValues);
        main = std::make_unique<app::MainWindow>();
        connect(*main, **s);
        opened = std::make_unique<OpenedFiles>();
    }
    void stop()
    {
        cancelPendingPollers();
        opened.reset();
        main.reset();
        s.reset();
    }
    std::string table(const char *file) const { return base::quoteSql(storage::tablePath(s->data(), file)); }
};

} // namespace kadrela::testing
