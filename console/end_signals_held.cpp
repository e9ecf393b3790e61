// The end signals blocked for a step, and let through when it is done.
#include "console/end_signals_held.h"

#include <pthread.h>

namespace console {
namespace {

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

EndSignalsHeld::EndSignalsHeld() {
  const sigset_t held = endSignals();
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

EndSignalsHeld::~EndSignalsHeld() {
  // The mask as it was: a nested hold leaves the signals blocked for the outer one, and a
  // signal that is pending is delivered as soon as they are let through.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace console
