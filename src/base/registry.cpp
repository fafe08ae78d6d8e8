/*
 * Keeps per-machine values in one INI file, with the numeric key as the section name ("55" or
 * "54"). Each read and write builds a fresh IniFile on the stored path, so a Registry holds no
 * cached values. Writing creates the parent folder first, so the first write on a new machine has
 * somewhere to put the file.
 */
#include "base/registry.h"

#include "base/ini_file.h"

#include <cstdlib>

namespace kadrela::base {

std::filesystem::path Registry::defaultPath()
{
    // An empty variable counts as unset, so KADRELA_REGISTRY= falls through to the XDG choice.
    if (const char *named = std::getenv("KADRELA_REGISTRY"); named && *named)
        return named;
    std::filesystem::path config;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        config = std::filesystem::path(home) / ".config";
    else
        config = std::filesystem::temp_directory_path();
    return config / "Kadrela" / "registry.ini";
}

Registry::Registry(std::filesystem::path file, int key) : m_file(std::move(file)), m_key(key) {}

std::string Registry::read(std::string_view name) const { return IniFile(m_file).read(std::to_string(m_key), name); }

void Registry::write(std::string_view name, std::string_view value)
{
    std::error_code ec;
    // A bare file name has no parent, so nothing is created and ec stays clear.
    if (m_file.has_parent_path())
        std::filesystem::create_directories(m_file.parent_path(), ec);
    if (ec)
        throw IniError("Cannot create the folder of " + m_file.string() + ": " + ec.message());
    IniFile(m_file).write(std::to_string(m_key), name, value);
}

} // namespace kadrela::base
