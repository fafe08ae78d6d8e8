#pragma once
// The interaction of kadrela-cli: nobody sits at the console, so messages and field
// problems go to stderr, a question takes the next answer of --answer (DA, NU, RENUNT, OK:
// those given before the command name first, then the command's own, in order) and, with
// none left, is answered as closing its window would (RENUNT); an OK-only message is
// answered OK. A file the program would open is printed as "opened: PATH"; the choosers
// give up and progress is not shown.

#include "cli/arguments.h"
#include "cli/command.h"
#include "storage/interaction.h"

#include <deque>
#include <string>
#include <vector>

namespace kadrela::cli {

class ConsoleInteraction : public storage::Interaction {
public:
    ConsoleInteraction() = default;
    // The answers of the context, then those after the command name.
    ConsoleInteraction(const Context &context, const Arguments &arguments);

    int message(const std::string &title, const std::string &text, int buttons, int kind) override;
    void fieldProblem(const std::string &field, const std::string &text) override;
    void progressShow() override {}
    void progressDescribe(const std::string &) override {}
    void progressSetMaximum(int) override {}
    void progressSetPosition(int) override {}
    void progressStep() override {}
    void progressHide() override {}
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &, const std::string &) override { return {}; }
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &, const std::string &,
                                                        const std::filesystem::path &) override
    {
        return {};
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string &, const std::filesystem::path &) override
    {
        return {};
    }
    void openWithAssociatedProgram(const std::filesystem::path &file) override;

    // How many field problems were reported (a refused input).
    int problems = 0;

private:
    std::deque<int> m_answers;
};

} // namespace kadrela::cli
