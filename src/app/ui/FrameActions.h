#pragma once
// Connects the main window to the session: the login with its first-start and import
// questions, the windows behind the buttons and menu items built so far, "Iesire", and the
// automatic backup when the window closes.

namespace kadrela::app {

class MainWindow;
struct Session;

void connectMainWindow(MainWindow &window, Session &session);

// The status line's database indicator, once the start-up has chosen the database: local or
// shared, and whether the shared one was unreachable so that the program fell back.
void showDatabaseInUse(MainWindow &window, const Session &session);

} // namespace kadrela::app
