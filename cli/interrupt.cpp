/*
 * Points SIGINT and SIGTERM at a handler that only sets a flag while an InterruptWatch lives, then
 * puts the earlier handlers back.
 */
#include "cli/interrupt.h"

#include <csignal>

namespace tarvel::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int /*signal*/) {
  g_interrupted = 1;
}

using Handler = void (*)(int);
// One pair for the whole process, so watches must not overlap: an inner one would save OnInterrupt
// as the earlier handler.
Handler g_previous_int = SIG_DFL;
Handler g_previous_term = SIG_DFL;

}  // namespace

InterruptWatch::InterruptWatch() {
  g_interrupted = 0;
  g_previous_int = std::signal(SIGINT, OnInterrupt);
  g_previous_term = std::signal(SIGTERM, OnInterrupt);
}

InterruptWatch::~InterruptWatch() {
  // SIG_ERR is no handler, only the mark of a failed takeover, so the default stands in for it.
  std::signal(SIGINT, g_previous_int == SIG_ERR ? SIG_DFL : g_previous_int);
  std::signal(SIGTERM, g_previous_term == SIG_ERR ? SIG_DFL : g_previous_term);
}

bool InterruptWatch::Requested() {
  return g_interrupted != 0;
}

}  // namespace tarvel::cli
