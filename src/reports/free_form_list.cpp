/*
 * Starts and ends the free-form lists. startFreeFormList picks a working name and hands it to
 * startFreeFormListAt, which registers the fonts and sets the page layout. finishFreeFormList
 * saves the writer and asks for the file to be opened.
 */
#include "reports/free_form_list.h"

#include "base/files.h"

namespace kadrela::reports {

std::unique_ptr<xls::SheetWriter> startFreeFormList(const std::filesystem::path &applicationFolder, std::string_view stem,
                                                    ListFonts fonts)
{
    const auto file = base::workingName(applicationFolder, stem, ".xls");
    // An empty path means no working name was usable, so no writer is made.
    if (file.empty())
        return nullptr;
    return startFreeFormListAt(file, fonts);
}

std::unique_ptr<xls::SheetWriter> startFreeFormListAt(const std::filesystem::path &file, ListFonts fonts)
{
    auto list = std::make_unique<xls::SheetWriter>(file);
    // The registration order fixes which number setFont uses for each font.
    if (fonts == ListFonts::Lists) {
        list->registerFont(xls::FontStyle{u"Arial", 9, false});
        list->registerFont(xls::FontStyle{u"Arial", 9, true});
        list->registerFont(xls::FontStyle{u"Arial", 12, true});
    } else {
        list->registerFont(xls::FontStyle{u"Arial", 8, false});
        list->registerFont(xls::FontStyle{u"Arial", 10, false});
        list->registerFont(xls::FontStyle{u"Arial", 10, true});
    }
    list->setMargins(0.6, 0.4, 0.3, 0.4);
    list->setHeaderFooter("", "");
    return list;
}

void finishFreeFormList(xls::SheetWriter &list, storage::Interaction &interaction)
{
    list.save();
    interaction.openWithAssociatedProgram(list.file());
}

} // namespace kadrela::reports
