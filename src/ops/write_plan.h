// Writes that look first: whether a controller already holds what a write would put there,
// and the reports a write would send, so that a dry run can show them without sending any.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "device/controller.h"
#include "ops/controller_service.h"

namespace touch {

using Report = std::vector<uint8_t>;

// Whether the controller's area (or its Set block) already holds the Set block of image.
[[nodiscard]] bool HoldsSet(std::span<const uint8_t> held, const ParameterImage& image);

// The output reports the steps would send to a controller at target, collected from a link
// that reaches no device (the steps see every report accepted; their waits are skipped and
// nothing can be read).
[[nodiscard]] std::vector<Report> PlannedReports(
    uint8_t target, uint32_t vendorId, uint32_t productId,
    const std::function<void(ControllerService& service, Waiter& waiter)>& steps);

// The reports of the write job's Erase, Set and Burn for image.
[[nodiscard]] std::vector<Report> PlannedWrite(const ParameterImage& image, uint8_t target,
                                               uint32_t vendorId, uint32_t productId);

// Whether the controller's area already holds every byte restore writes of wanted (the Set
// block and the register bank).
[[nodiscard]] bool HoldsRestorable(const ParameterImage& wanted, const ParameterImage& held);

// The reports of RestoreArea's Erase, Set, register writes (where the bank differs from held)
// and Burn.
[[nodiscard]] std::vector<Report> PlannedRestore(const ParameterImage& wanted,
                                                 const ParameterImage& held, uint8_t target,
                                                 uint32_t vendorId, uint32_t productId);

}  // namespace touch
