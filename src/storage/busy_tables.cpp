#include "storage/busy_tables.h"

#include "engine/table_files.h"
#include "storage/interaction.h"

#include <filesystem>

namespace kadrela::storage {

std::string busyTableQuestion(const std::string &table)
{
    std::string name = table;
    for (char &c : name)
        if (c == '\\')
            c = '/';
    name = std::filesystem::path(name).filename().string();
    return "Tabela " + name + " este folosita de alt post de lucru.\rAsteptati in continuare?";
}

AskWhenTablesAreBusy::AskWhenTablesAreBusy(Interaction &ui)
{
    engine::setBusyHandler([&ui](const std::string &table) {
        return ui.message("Tabela ocupata", busyTableQuestion(table), ButtonsDaNu, KindWarning) == ResultDa;
    });
}

AskWhenTablesAreBusy::~AskWhenTablesAreBusy()
{
    engine::setBusyHandler({});
}

} // namespace kadrela::storage
