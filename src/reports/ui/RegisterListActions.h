#pragma once
// Connects the menu entries of the registers: "Registrul de ROL" ("Listare directa" prints
// every selected household's roll page, "Export in Excel" writes them into one workbook)
// and "Registrul Matricol" ("Terenuri", "Locuinte - Anexe", "Mijloace de transport",
// "Cumulat"). Each asks for its households in the selection window "Listare"; the lists
// show the progress window, and Esc stops them.

namespace kadrela::app {
class MainWindow;
struct Session;
} // namespace kadrela::app

namespace kadrela::reports::ui {

void connectRegisterListActions(app::MainWindow &window, app::Session &session);

} // namespace kadrela::reports::ui
