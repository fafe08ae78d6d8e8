#include "register/identifiers.h"

#include "base/identifiers.h"

namespace kadrela::reg {

int64_t allocateIdentifier(const std::filesystem::path &dataDir, std::string_view key)
{
    return base::IdentifierAllocator(dataDir / "Kadrela.set").allocate("SERVER", key);
}

} // namespace kadrela::reg
