/*
 * Blocks the calling thread for the whole duration, ignoring the reason.
 */
#include "device/waiter.h"

#include <thread>

namespace touch {

void SleepWaiter::Wait(std::chrono::milliseconds duration, std::string_view) {
  std::this_thread::sleep_for(duration);
}

}  // namespace touch
