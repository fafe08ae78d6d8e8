#pragma once
// The application folder of a workstation: its Data folder is the local data folder and
// its working files are made there. Chosen, in this order, by the option --home DIR (or
// --home=DIR), by the environment variable KADRELA_HOME, else the folder of the program.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::base {

// `arguments` without the program's name; `environment` the value of KADRELA_HOME (null or
// empty when unset). The result is absolute. Throws std::invalid_argument for "--home"
// without a folder.
std::filesystem::path applicationFolder(const std::vector<std::string> &arguments, const char *environment,
                                        const std::filesystem::path &programFolder);

} // namespace kadrela::base
