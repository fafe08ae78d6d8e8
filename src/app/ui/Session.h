#pragma once
// What the program holds for the whole run once start-up is done: the folders and the
// start-up's findings, the per-machine values, the settings and constants, and the person
// logged in. The windows read it when they open and forward it to the headless operations.

#include "base/registry.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "storage/users.h"

#include <filesystem>
#include <functional>

class QWidget;

namespace kadrela::app {

struct Session {
    explicit Session(std::filesystem::path applicationFolder, base::Registry registry = base::Registry())
        : applicationFolder(std::move(applicationFolder))
        , registry(std::move(registry))
    {
    }

    std::filesystem::path applicationFolder;
    base::Registry registry;
    storage::SettingsStore settings;
    storage::StartupReport startup; // folders, the empty-households flag, the list of localities
    storage::LoggedInUser user;

    const storage::Folders &folders() const { return startup.folders; }
    const std::filesystem::path &dataFolder() const { return startup.folders.data; }
    bool databaseIsLocal() const { return !startup.folders.isShared(); }

    // The administrator window lives with the storage windows, above this library; the
    // program (and a test) says how to open it.
    std::function<void(QWidget *parent, Session &session)> openAdministrator;
    // The previous year's import of the first login (the year-end code); unset until that
    // code exists, and then the offer is not made.
    std::function<bool(const std::filesystem::path &oldDataFolder)> importPreviousYear;
    // Ends the program (restore, server change, import): the program quits its event loop.
    std::function<void()> endProgram;
};

} // namespace kadrela::app
