#pragma once
// Running a long list from a menu entry, as a stoppable operation (app::runStoppable): the
// progress window described as the list asks, "Renunt" or Esc stops it between two records
// (the list throws ListCancelled and writes nothing), an error is shown under the list's
// title, and the file it wrote is opened with the program associated with its kind.

#include "reports/cash_desk_lists.h"
#include "reports/template_list_writer.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace kadrela::app {
struct Session;
}

namespace kadrela::reports::ui {

// The list returns the file it wrote, or an empty path when it wrote none (it told why).
void runLongList(QWidget *owner, const app::Session &session, const std::string &title, const std::string &progressText,
                 const std::function<std::filesystem::path(const ListContext &, const ListProgress &)> &list);

// A file of the application folder by the working-name rule ("ROL0.xls", ...); throws when
// none of the names is free.
std::filesystem::path listResultFile(const app::Session &session, std::string_view stem);

} // namespace kadrela::reports::ui
