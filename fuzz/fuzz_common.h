#pragma once
// What the harnesses share: a private working folder, made once per process and entered,
// so that every file a harness writes stays inside it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kadrela::fuzz {

inline const std::filesystem::path &workFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kadrela-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::filesystem::current_path(pattern);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

} // namespace kadrela::fuzz
