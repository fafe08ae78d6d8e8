/*
 * Stands in for the program's dialogs when nobody is at the console. The constructor turns the
 * --answer words into result codes, queued with the global ones first. message prints each dialog
 * on stderr and gives each question the next queued code, so the n-th question receives the n-th
 * answer. fieldProblem prints and counts refused inputs, and opening a file only prints its path.
 */
#include "cli/console_interaction.h"

#include <iostream>

namespace kadrela::cli {

namespace {

int answerResult(const std::string &a)
{
    // Any word other than DA, NU or OK, including RENUNT and misspellings, becomes RENUNT.
    return a == "DA" ? storage::ResultDa : a == "NU" ? storage::ResultNu : a == "OK" ? storage::ResultOk
                                                                                      : storage::ResultRenunt;
}

} // namespace

ConsoleInteraction::ConsoleInteraction(const Context &context, const Arguments &arguments)
{
    for (const auto &a : context.answers)
        m_answers.push_back(answerResult(a));
    for (const auto &a : arguments.answers())
        m_answers.push_back(answerResult(a));
}

int ConsoleInteraction::message(const std::string &title, const std::string &text, int buttons, int kind)
{
    // A message without buttons prints nothing and consumes no answer.
    if (buttons == 0)
        return storage::ResultRenunt;
    const char *caption = kind == storage::KindWarning         ? "Atentie !"
                          : kind == storage::KindInformation   ? "Informatie"
                          : kind == storage::KindConfirmation  ? "Confirmare"
                                                               : "Eroare";
    std::cerr << caption << ": " << title << "\n";
    // One line per "\r" of the dialog; the bold markers are dropped.
    std::string line;
    // Each '\r' ends a printed line. The last piece is printed even when it is empty.
    for (const char c : text) {
        if (c == '\r') {
            std::cerr << "  " << line << "\n";
            line.clear();
        } else if (c != '\x01' && c != '\x02') {
            line += c;
        }
    }
    std::cerr << "  " << line << "\n";
    // An OK-only message never takes from the queue, which keeps the answers aligned with the real
    // questions. With the queue empty, a question gets RENUNT.
    if (buttons != storage::ButtonOk && !m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        std::cerr << "  -> " << (answer == storage::ResultDa ? "DA" : answer == storage::ResultNu ? "NU"
                                 : answer == storage::ResultOk ? "OK" : "RENUNT") << "\n";
        return answer;
    }
    return buttons == storage::ButtonOk ? storage::ResultOk : storage::ResultRenunt;
}

void ConsoleInteraction::fieldProblem(const std::string &field, const std::string &text)
{
    std::string shown;
    for (const char c : text)
        shown += c == '\r' ? std::string("\n  ") : std::string(1, c);
    std::cerr << "Problema ! " << field << ": " << shown << "\n";
    // Each call counts once, whatever the field.
    ++problems;
}

void ConsoleInteraction::openWithAssociatedProgram(const std::filesystem::path &file)
{
    std::cout << "opened: " << file.string() << "\n";
}

} // namespace kadrela::cli
