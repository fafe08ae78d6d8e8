#pragma once
// Running a headless operation from a window's handler.
//
// Habit: a handler calls the operation through runOperation() instead of its own
// try/catch. An exception (the engine's or the system's error) aborts the operation and
// its text is shown as an error titled as the operation; the handler learns whether the
// operation finished: true when it returned (a bool operation: what it returned), false
// when it threw.
//
//     app::QtInteraction ui(this);
//     if (!app::runOperation(ui, "Salvare constante", [&] { return saveConstants(ui, edited, data); }))
//         return;

#include "storage/interaction.h"

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace kadrela::app {

template <typename Operation>
bool runOperation(storage::Interaction &ui, const std::string &title, Operation &&operation)
{
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<Operation>, bool>) {
            return std::forward<Operation>(operation)();
        } else {
            std::forward<Operation>(operation)();
            return true;
        }
    } catch (const std::exception &e) {
        ui.error(title, e.what());
        return false;
    }
}

} // namespace kadrela::app
