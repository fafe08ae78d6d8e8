#pragma once
// A town started by the program in a folder of its own (its tables made as the first
// start-up makes them), beside an empty workstation home: the tests move the town to a
// schema and start the workstation on it.

#include "base/registry.h"
#include "scripted_interaction.h"
#include "server_fixture.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace kadrela::testing {

class StartedTownTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (HasFatalFailure())
            return;
        base::Registry registry(town / "registry.ini");
        ScriptedInteraction ui;
        storage::SettingsStore settings;
        const auto report = storage::runStartup(town.path(), registry, ui, settings);
        ASSERT_TRUE(report.completed) << report.error;
    }

    TempDir town, workstation;
};

} // namespace kadrela::testing
