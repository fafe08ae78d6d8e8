#include "register/operation_log.h"

namespace kadrela::reg {

void runLogged(const std::filesystem::path &, int64_t, const OperationLog &, const std::function<void()> &writes)
{
    writes();
}

} // namespace kadrela::reg
