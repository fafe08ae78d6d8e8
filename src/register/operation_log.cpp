#include "register/operation_log.h"

#include "engine/transaction.h"

namespace kadrela::reg {

void runLogged(const std::filesystem::path &, int64_t, const OperationLog &, const std::function<void()> &writes)
{
    engine::Transaction transaction;
    writes();
    transaction.commit();
}

} // namespace kadrela::reg
