#pragma once
// The demonstration town as the benchmarks of the whole-town work use it: built, then every
// household of every locality transferred to payment as the unattended run does it.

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
#include <memory>

namespace kadrela::bench {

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
