#pragma once
// While an object of this class lives, a statement that has waited the engine's lock
// timeout for a table another workstation is changing asks the person whether to keep
// waiting ("Tabela ocupata"), instead of failing at once; NU ends the statement with the
// engine's message naming the table. The program's main window installs one.

#include <string>

namespace kadrela::storage {

class Interaction;

// "Tabela Datorii.dbf este folosita de alt post de lucru.\rAsteptati in continuare?"
std::string busyTableQuestion(const std::string &table);

class AskWhenTablesAreBusy {
public:
    explicit AskWhenTablesAreBusy(Interaction &ui);
    ~AskWhenTablesAreBusy();
    AskWhenTablesAreBusy(const AskWhenTablesAreBusy &) = delete;
    AskWhenTablesAreBusy &operator=(const AskWhenTablesAreBusy &) = delete;
};

} // namespace kadrela::storage
