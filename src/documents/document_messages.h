#pragma once
// Texts the documents share.

#include <filesystem>
#include <string>
#include <string_view>

namespace kadrela::documents {

// The second line of the missing-template messages: where the town hall gets the program
// that carries the templates.
inline constexpr std::string_view UpdateProgramHint = "Actualizati programul de pe www.kadrela.ro !";

// Every output name prefix + 0 .. 999 + ".rtf" is held by a document still open.
inline std::string noFreeOutputName(const std::filesystem::path &prefix)
{
    return "Nu se poate crea documentul: fisierele " + prefix.string() + "0.rtf ... " + prefix.string()
           + "999.rtf sunt toate deschise!\rInchideti documentele deschise si incercati din nou.";
}

} // namespace kadrela::documents
