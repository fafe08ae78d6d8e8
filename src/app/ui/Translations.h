#pragma once
// The program's Romanian texts for Qt's own dialogs (file choosers and their buttons), which
// the Qt of the distribution does not translate.
//
// Habit: the program (main) and every window test that shows a standard dialog call
// installTranslations() once after creating the application. File choosers go through
// QtInteraction (chooseOpenFile, chooseSaveFile, chooseFolder), which also sets their
// labels in Romanian and lets the caller's own checks and messages ("Salvarea ... nu exista
// !") answer a name that does not exist, instead of Qt's.

class QCoreApplication;

namespace kadrela::app {

// Loads the carried translation into the application; returns whether it loaded. Calling it
// again does nothing more.
bool installTranslations(QCoreApplication &application);

} // namespace kadrela::app
