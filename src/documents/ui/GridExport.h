#pragma once
// "Export in Excel" of a window's grid: the captions in bold with borders over the rows, as
// a spreadsheet in the application folder named by the working-name rule. Kept apart from
// the windows' Qt headers (the workbook's names clash with Qt's keywords).

#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::documents::ui {

struct GridColumn {
    std::string caption;
    bool number = false; // written as a number
    double width = 12;   // in characters
};

// Returns the file written; throws std::runtime_error when no working name is free.
std::filesystem::path exportGrid(const std::filesystem::path &folder, const std::string &stem,
                                 const std::vector<GridColumn> &columns,
                                 const std::vector<std::vector<std::string>> &rows);

} // namespace kadrela::documents::ui
