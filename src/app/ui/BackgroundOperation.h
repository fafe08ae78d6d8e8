#pragma once
// Long operations (backup, restore, the transfer, the big lists) without a frozen program.
//
// Habit: a handler whose headless operation may take seconds runs it through
// runInBackground(). The operation runs on a worker thread; every call it makes to the
// interaction interface (progress, messages, file choices) is carried back to the window's
// thread and answered there, so the progress window moves and the windows repaint meanwhile.
// The handler keeps its own buttons from being pressed again while it runs. An exception of
// the operation comes back to the caller (use runOperation() around it to show it).

#include "storage/interaction.h"

#include <functional>
#include <string>

namespace kadrela::app {

// Runs `operation` with an interaction that forwards to `ui` on this (the GUI) thread, and
// returns once it has finished; events are processed meanwhile.
void runInBackground(storage::Interaction &ui, const std::function<void(storage::Interaction &)> &operation);

// Whether the person has asked the operation in hand to stop.
using StopAsked = std::function<bool()>;

// A long operation the person may stop: it runs as runInBackground() runs it, while the
// progress window offers "Renunt" and Esc pressed anywhere in the program asks the same; the
// operation looks at `stopAsked` between two pieces of its work and stops there. An error it
// throws is shown titled `title`. Returns whether it ended without one.
bool runStoppable(storage::Interaction &ui, const std::string &title,
                  const std::function<void(storage::Interaction &, const StopAsked &stopAsked)> &operation);

} // namespace kadrela::app
