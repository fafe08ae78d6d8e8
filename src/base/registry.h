#pragma once
// The per-machine values the Windows version kept in the registry: under the key of this
// year's program (55) SERVER (the shared data folder, empty for local work), VER (the
// version text of the last program started), CALE (its application folder) and CALESALVARI
// (the folder of the automatic backup); under the previous year's key (54) its Cale.
//
// They live in an INI file, one section per key ("[55]", "[54]"):
// $KADRELA_REGISTRY when set, else $XDG_CONFIG_HOME/Kadrela/registry.ini, else
// ~/.config/Kadrela/registry.ini. Value names are compared without regard to case.

#include <filesystem>
#include <string>
#include <string_view>

namespace kadrela::base {

class Registry {
public:
    static constexpr int kCurrentKey = 55;
    static constexpr int kPreviousYearKey = 54;

    static std::filesystem::path defaultPath();

    explicit Registry(std::filesystem::path file = defaultPath(), int key = kCurrentKey);

    // "" when the value (or the file) is missing.
    std::string read(std::string_view name) const;
    // Creates the file and its folder when missing. Throws IniError when it cannot.
    void write(std::string_view name, std::string_view value);

    // The same file, under the previous year's key.
    Registry previousYear() const { return Registry(m_file, kPreviousYearKey); }
    const std::filesystem::path &file() const { return m_file; }

private:
    std::filesystem::path m_file;
    int m_key;
};

} // namespace kadrela::base
