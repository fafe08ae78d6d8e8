#pragma once
// The interaction of kadrela-cli: nobody sits at the console to answer, so messages and
// field problems go to stderr, a question is answered as closing its window would (RENUNT),
// an OK-only message as OK, and the choosers give up. Progress is not shown.

#include "storage/interaction.h"

#include <deque>
#include <string>
#include <vector>

namespace kadrela::cli {

class ConsoleInteraction : public storage::Interaction {
public:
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
    void openWithAssociatedProgram(const std::filesystem::path &) override {}

    // How many field problems were reported (a refused input).
    int problems = 0;

    // The answers of --answer (DA, NU, RENUNT, OK), given to the questions in order.
    void setAnswers(const std::vector<std::string> &answers);

private:
    std::deque<int> m_answers;
};

} // namespace kadrela::cli
