/*
 * Picks the application folder from a --home option, else the environment value, else the
 * program's folder, and makes it absolute.
 */
#include "base/home.h"

namespace kadrela::base {

std::filesystem::path applicationFolder(const std::vector<std::string> &arguments, const char *environment,
                                        const std::filesystem::path &programFolder)
{
    std::optional<std::filesystem::path> chosen;
    // Every argument is scanned, so when --home is given several times the last one wins; for
    // example, "--home a --home=b" gives b.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--home") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                throw std::invalid_argument("--home needs the application folder");
            chosen = arguments[++i];
        } else if (argument.rfind("--home=", 0) == 0) {
            // Length 7 is exactly "--home=" with nothing after it.
            if (argument.size() == 7)
                throw std::invalid_argument("--home needs the application folder");
            chosen = argument.substr(7);
        }
    }
    if (!chosen && environment && *environment)
        chosen = environment;
    return std::filesystem::absolute(chosen.value_or(programFolder)).lexically_normal();
}

} // namespace kadrela::base
