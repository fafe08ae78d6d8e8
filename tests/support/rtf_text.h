#pragma once
// A document's text as unrtf, a reader we did not write, reads it.

#include "run_process.h"

#include <filesystem>
#include <string>

namespace kadrela::testing {

// Plain text of an RTF file ("unrtf --text"); empty when unrtf cannot read it.
inline std::string unrtfText(const std::filesystem::path &file)
{
    return processOutput("unrtf --text " + shellQuoted(file.string()) + " 2>/dev/null");
}

} // namespace kadrela::testing
