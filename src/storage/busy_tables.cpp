/*
 * Turns the path that the engine's busy wait names into a question's title and text, and lets the
 * person choose whether a statement keeps waiting. The kind of file is chosen from the extension
 * alone, so the same path always gets the same wording. AskWhenTablesAreBusy installs the engine's
 * busy handler when it is built and clears it when it is destroyed. The handler keeps a reference
 * to the Interaction, so that Interaction must outlive the object.
 */
#include "storage/busy_tables.h"

#include "base/ascii_case.h"
#include "engine/table_files.h"
#include "storage/interaction.h"

#include <filesystem>

namespace kadrela::storage {

namespace {

enum class BusyKind { Table, Settings, File };

struct Busy {
    BusyKind kind;
    std::string file; // the name alone, without its folder
};

// Backslashes become '/' before parsing, so "Data\Datorii.dbf" gives the file name "Datorii.dbf"
// on any platform. The extension is lowercased, so ".DBF" also counts as a table.
Busy busyOf(const std::string &name)
{
    std::string path = name;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    const std::filesystem::path p(path);
    const std::string extension = base::lowerAscii(p.extension().string());
    const BusyKind kind = extension == ".dbf" ? BusyKind::Table : extension == ".set" ? BusyKind::Settings : BusyKind::File;
    return {kind, p.filename().string()};
}

} // namespace

std::string busyTitle(const std::string &name)
{
    // A settings file gets the same "Fisier ocupat" title as any other file that is not a table.
    return busyOf(name).kind == BusyKind::Table ? "Tabela ocupata" : "Fisier ocupat";
}

std::string busyQuestion(const std::string &name)
{
    const Busy busy = busyOf(name);
    std::string what;
    switch (busy.kind) {
    case BusyKind::Table:
        what = "Tabela " + busy.file + " este folosita de alt post de lucru.";
        break;
    case BusyKind::Settings:
        what = "Fisierul de setari " + busy.file + " este modificat de alt post de lucru.";
        break;
    case BusyKind::File:
        what = "Fisierul " + busy.file + " este folosit de alt post de lucru.";
        break;
    }
    return what + "\rAsteptati in continuare?";
}

AskWhenTablesAreBusy::AskWhenTablesAreBusy(Interaction &ui)
{
    // The handler returns true, which means keep waiting, only when the answer is Da. Any other
    // result ends the wait.
    engine::setBusyHandler([&ui](const std::string &name) {
        return ui.message(busyTitle(name), busyQuestion(name), ButtonsDaNu, KindWarning) == ResultDa;
    });
}

AskWhenTablesAreBusy::~AskWhenTablesAreBusy()
{
    // An empty function clears the handler installed by the constructor.
    engine::setBusyHandler({});
}

} // namespace kadrela::storage
