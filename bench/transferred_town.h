#pragma once
// The demonstration town as the benchmarks of the whole-town work use it: built once and
// copied for each run, or built and then every household of every locality transferred to
// payment as the unattended run does it.

#include "engine/table_files.h"
#include "register/demo_town.h"
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"
#include "register/transfer.h"
#include "scripted_interaction.h"
#include "storage/settings_store.h"
#include "temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

namespace kadrela::bench {

// Each benchmark starts as a program that has read nothing yet: the process-wide table
// cache would otherwise still hold the towns of the benchmarks before (gigabytes at 10,000
// households), which slows the next one by a third and more on this machine.
inline void forgetCachedTables() { engine::forgetCachedTables(); }

// One town of that many households for the fiscal year 2013 per size, built once for the
// whole run and never changed: the runs work on copies of it (copyTown).
inline const std::filesystem::path &pristineDemoTown(int households)
{
    static std::map<int, std::unique_ptr<testing::TempDir>> towns;
    auto &dir = towns[households];
    if (!dir) {
        dir = std::make_unique<testing::TempDir>();
        reg::buildDemoTown(dir->path(), households, 2013);
        forgetCachedTables();
    }
    return dir->path();
}

inline void copyTown(const std::filesystem::path &from, const std::filesystem::path &to)
{
    using std::filesystem::copy_options;
    std::filesystem::copy(from, to, copy_options::recursive | copy_options::overwrite_existing);
}

// "Adauga toate Localitatile la plata" on the data folder; returns the rows written.
inline int64_t transferAllLocalities(const std::filesystem::path &data)
{
    storage::SettingsStore settings;
    settings.load(data);
    const reg::PatrimonyPages pages(data, reg::pageDefaultsFrom(settings));
    testing::ScriptedInteraction ui;
    reg::LocalityList localities = reg::LocalityList::build(data);
    reg::HouseholdRegister registerWindow(data, ui, localities, pages, false);
    registerWindow.open();
    reg::Transfer transfer(data, settings, pages, ui);
    transfer.addAllLocalities(registerWindow, localities, true);
    return transfer.rowsWritten();
}

// A town of the given number of households for the fiscal year 2013, transferred, in a
// folder of its own: the application folder, with the data folder "Data" in it.
struct TransferredTown {
    std::unique_ptr<testing::TempDir> dir;
    std::filesystem::path data;
    std::filesystem::path app;
};

inline TransferredTown buildTransferredTown(int households)
{
    TransferredTown t;
    t.dir = std::make_unique<testing::TempDir>();
    t.app = t.dir->path();
    t.data = t.app / "Data";
    reg::buildDemoTown(t.data, households, 2013);
    transferAllLocalities(t.data);
    return t;
}

} // namespace kadrela::bench
