#pragma once
// Painting from the command line: a QGuiApplication for the fonts, on the "offscreen"
// platform unless QT_QPA_PLATFORM names another, so PDFs are written without a display.

#include <QGuiApplication>

#include <cstdlib>

namespace kadrela::cli {

inline void ensurePainting()
{
    if (QGuiApplication::instance())
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kadrela-cli";
    static char *argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it during exit, after Qt's own statics
    // are gone, crashes.
    new QGuiApplication(argc, argv);
}

} // namespace kadrela::cli
