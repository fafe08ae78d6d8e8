#pragma once
// Connects the menu entries of the borderouri and the lists beside them: "Lista
// borderouri", "Centralizator", "Borderouri cumulate", "Lista scutiri fara borderou",
// "Terenuri Intrari-Iesiri", "Lista amenzi / taxe", "PSI / Paza", "Lista Auto", "Tabel
// Cladiri impozabile" and "Auto peste 12t pentru C.J.". Each list is written into the
// application folder by the working-name rule and opened with the program associated with
// .xls; the long ones show the progress window, and Esc stops them.

namespace kadrela::app {
class MainWindow;
struct Session;
} // namespace kadrela::app

namespace kadrela::reports::ui {

void connectBorderouActions(app::MainWindow &window, app::Session &session);

} // namespace kadrela::reports::ui
