#pragma once
// A started data folder for the window tests: a temporary application folder with its own
// per-machine values file, started as the program starts it (tables, settings, localities).

#include "app/ui/Session.h"
#include "scripted_interaction.h"
#include "storage/startup.h"
#include "storage/users.h"
#include "temp_dir.h"

#include <memory>

namespace kadrela::testing {

// A user of the users file, by name, password and grade byte (0 the administrator).
inline storage::UserRecord userRecord(const char *name, const char *password, int grade)
{
    storage::UserRecord r;
    r.name = name;
    r.password = password;
    r.gradeByte = static_cast<std::uint8_t>(grade);
    return r;
}

struct StartedSession {
    TempDir dir;
    std::unique_ptr<app::Session> session;
    int endProgramCalls = 0;

    StartedSession()
    {
        const auto application = dir / "app";
        std::filesystem::create_directories(application);
        session = std::make_unique<app::Session>(application, base::Registry(dir / "registry.ini"));
        ScriptedInteraction ui;
        session->startup = storage::runStartup(application, session->registry, ui, session->settings);
        session->endProgram = [this] { ++endProgramCalls; };
    }

    // The users file with its administrator, who is the one logged in.
    void loginAdministrator()
    {
        storage::UsersFile(data()).createWithAdministrator();
        session->user = {"ADMIN", storage::kDefaultAdminPassword, storage::Grade::Admin, ""};
    }

    std::filesystem::path data() const { return session->dataFolder(); }
    app::Session &operator*() { return *session; }
};

} // namespace kadrela::testing
