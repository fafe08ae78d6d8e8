#pragma once
// Lists whose columns depend on the data are written cell by cell with the free-form
// writer. Every such list starts and ends the same way: a workbook named at once by the
// working-name rule in the application folder, three fonts registered in a fixed order,
// the lists' page margins and an empty page header and footer; at the end it is saved,
// closed and opened with the program associated with .xls.

#include "storage/interaction.h"
#include "xls/xl_writer.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace kadrela::reports {

// Fonts 1, 2, 3 of a list: the collection lists use Arial 9, Arial 9 bold and Arial 12
// bold (Font1, Font2, Font3); the registers Arial 8, Arial 10 and Arial 10 bold (Fmic,
// Fmijlociu, FMare). Font 0 is the writer's default.
enum class ListFonts { Lists, Registers };

// Null when none of the 101 working names can be used.
std::unique_ptr<xls::SheetWriter> startFreeFormList(const std::filesystem::path &applicationFolder, std::string_view stem,
                                                    ListFonts fonts = ListFonts::Lists);
// The same, written to the file the caller names.
std::unique_ptr<xls::SheetWriter> startFreeFormListAt(const std::filesystem::path &file,
                                                      ListFonts fonts = ListFonts::Lists);
// Saves the list, and asks for it to be opened.
void finishFreeFormList(xls::SheetWriter &list, storage::Interaction &interaction);

} // namespace kadrela::reports
