// A block the C library allocated for the caller (an xcb reply, a string from a C API), freed
// with free() when it goes out of scope.
#pragma once

#include <cstdlib>
#include <memory>

namespace touch {

template <typename T>
using COwned = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
[[nodiscard]] COwned<T> OwnC(T* block) {
  return COwned<T>(block, &std::free);
}

}  // namespace touch
