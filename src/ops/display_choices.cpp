/*
 * Finds the controller that a second-display write goes to, and converts between mode bytes and
 * the five display choices. ProbeSecondDisplay probes kDisplayProbeTable first. When nothing is
 * chosen, it restores the link's ids and probes the known controllers without a second display, so
 * the error can name one that is present.
 */
#include "ops/display_choices.h"

#include <vector>

#include "model/image_layout.h"

namespace touch {

namespace {

// The known controller without a second display that answers now, if one does; the link's
// ids are left as they were.
const KnownController* AnsweringWithoutSecondDisplay(ControllerService service, DeviceLink& link) {
  const uint32_t vendorId = link.LinkVendorId;
  const uint32_t productId = link.LinkProductId;
  std::vector<ProbeEntry> others;
  for (const KnownController& row : kKnownControllers) {
    if (!row.secondDisplay) {
      others.push_back(
          {.index = row.variant, .vendorId = row.vendorId, .productId = row.productId});
    }
  }
  // The probe can move the link to the ids it tries, so the saved ids are put back before the
  // lookup.
  const ProbeOutcome probe = service.ProbeControllers(others);
  link.LinkVendorId = vendorId;
  link.LinkProductId = productId;
  if (probe.answered == nullptr) return nullptr;
  for (const KnownController& row : kKnownControllers) {
    if (row.vendorId == probe.answered->vendorId && row.productId == probe.answered->productId) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

Result<ProbeOutcome> ProbeSecondDisplay(ControllerService service) {
  DeviceLink& link = service.link();
  const uint32_t vendorId = link.LinkVendorId;
  const uint32_t productId = link.LinkProductId;
  const ProbeOutcome probe = service.ProbeControllers(kDisplayProbeTable);
  // A chosen controller keeps the link at its ids for the write that follows.
  if (probe.chosen() != nullptr) return probe;
  link.LinkVendorId = vendorId;
  link.LinkProductId = productId;
  Error error{.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoSecondDisplay};
  if (const KnownController* other = AnsweringWithoutSecondDisplay(service, link)) {
    error.vendorId = other->vendorId;
    error.productId = other->productId;
  }
  return error;
}

int HeldDisplayChoice(uint8_t modeByte) {
  for (size_t i = 0; i < kDisplayChoices.size(); ++i) {
    const DisplayChoice& choice = kDisplayChoices[i];
    const bool mouse = (modeByte & image::kMouseModeBit) != 0;
    if (choice.mouseMode != mouse) continue;
    // A mouse-mode byte matches the main display whatever its display bits hold. A touch-mode byte
    // must match a choice's assignment: display bits 0x20 give choice 3.
    if (mouse || choice.assignment == (modeByte & image::kDisplayBits)) {
      return static_cast<int>(i + 1);
    }
  }
  // A touch-mode byte whose display bits name no assignment, such as 0x00.
  return 0;
}

// Masking the code keeps stray bits from setting the mouse bit.
uint8_t ModeByte(bool mouse, uint8_t displayCode) {
  return static_cast<uint8_t>((displayCode & image::kDisplayBits) |
                              (mouse ? image::kMouseModeBit : 0));
}

}  // namespace touch
