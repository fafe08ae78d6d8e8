#pragma once
// Connects the main window's entries of the collection lists: "Lista cu Ramasite", "Lista cu
// Plusuri", and under "Lista de incasat" the entries "Detaliata", "Rezumat" and "Gradul de
// colectare impozite". Each list is written in the application folder by the working-name
// rule and opened with the program associated with .xls.

namespace kadrela::app {
class MainWindow;
struct Session;
} // namespace kadrela::app

namespace kadrela::reports::ui {

void connectCollectionListActions(app::MainWindow &window, app::Session &session);

} // namespace kadrela::reports::ui
