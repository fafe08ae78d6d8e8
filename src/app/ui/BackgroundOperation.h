#pragma once
// Long operations (backup, restore, later the big lists) without a frozen program.
//
// Habit: a handler whose headless operation may take seconds runs it through
// runInBackground(). The operation runs on a worker thread; every call it makes to the
// interaction interface (progress, messages, file choices) is carried back to the window's
// thread and answered there, so the progress window moves and the windows repaint meanwhile.
// The handler keeps its own buttons from being pressed again while it runs. An exception of
// the operation comes back to the caller (use runOperation() around it to show it).

#include "storage/interaction.h"

#include <functional>

namespace kadrela::app {

// Runs `operation` with an interaction that forwards to `ui` on this (the GUI) thread, and
// returns once it has finished; events are processed meanwhile.
void runInBackground(storage::Interaction &ui, const std::function<void(storage::Interaction &)> &operation);

} // namespace kadrela::app
