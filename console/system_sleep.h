// A real wait of the calling process.
#pragma once

namespace console {

// Waits ms milliseconds; a signal that interrupts the wait does not cut it short.
void sleepFor(unsigned ms);

}  // namespace console
