/*
 * Runs a list callback as a stoppable operation and opens the file it returns; listResultFile
 * picks a free working name in the application folder for that file. The callback gets the data
 * folder, the application folder and the worker's interaction, then the worker and the stop
 * request for its progress.
 */
#include "reports/ui/ListRunner.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "base/files.h"
#include "storage/progress_scope.h"

namespace kadrela::reports::ui {

void runLongList(QWidget *owner, const app::Session &session, const std::string &title, const std::string &progressText,
                 const std::function<std::filesystem::path(const ListContext &, const ListProgress &)> &list)
{
    app::QtInteraction ui(owner);
    std::filesystem::path file;
    app::runStoppable(ui, title, [&](storage::Interaction &worker, const app::StopAsked &stopAsked) {
        const storage::ProgressScope progress(worker, progressText);
        try {
            file = list({session.dataFolder(), session.folders().application, &worker}, {&worker, stopAsked});
        } catch (const ListCancelled &) {
            file.clear(); // stopped: nothing written, nothing to tell
        }
    });
    // The path stays empty when the list wrote nothing, when it was stopped, or when anything else
    // kept it from returning, so nothing is opened then.
    if (!file.empty())
        ui.openWithAssociatedProgram(file);
}

std::filesystem::path listResultFile(const app::Session &session, std::string_view stem)
{
    const auto file = base::workingName(session.folders().application, stem, ".xls");
    if (file.empty())
        throw std::runtime_error("Inchideti listele deschise din " + session.folders().application.string() + "!");
    return file;
}

} // namespace kadrela::reports::ui
