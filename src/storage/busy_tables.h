#pragma once
// While an object of this class lives, a statement that has waited the engine's lock
// timeout for a table or a shared file another workstation is changing asks the person
// whether to keep waiting ("Tabela ocupata", or "Fisier ocupat" for a file that is not a
// table), instead of failing at once; NU ends the statement with the engine's message
// naming what is busy. The program's main window installs one.

#include <string>

namespace kadrela::storage {

class Interaction;

// The question's title and text for what the wait names (a table's or a file's path):
// "Tabela Datorii.dbf este folosita de alt post de lucru.\rAsteptati in continuare?", the
// settings file "Fisierul de setari Kadrela.set este modificat de alt post de lucru.\r..."
// and any other file "Fisierul X este folosit de alt post de lucru.\r...".
std::string busyTitle(const std::string &name);
std::string busyQuestion(const std::string &name);

class AskWhenTablesAreBusy {
public:
    explicit AskWhenTablesAreBusy(Interaction &ui);
    ~AskWhenTablesAreBusy();
    AskWhenTablesAreBusy(const AskWhenTablesAreBusy &) = delete;
    AskWhenTablesAreBusy &operator=(const AskWhenTablesAreBusy &) = delete;
};

} // namespace kadrela::storage
