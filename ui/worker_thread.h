// Starting a worker thread that nobody waits for: it reports back to its window by posting
// messages and ends on its own.
#pragma once

#include <functional>

namespace tarvel::ui {

// Runs work on a new thread at normal priority. Returns false (and runs nothing) when the thread
// could not be started.
bool StartWorkerThread(std::function<void()> work);

}  // namespace tarvel::ui
