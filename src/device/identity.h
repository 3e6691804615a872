// Which controller is which when several are attached: the names a unit goes by (hidraw
// path, USB port, serial number) and, once its parameters were read, what it holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/hid_transport.h"

namespace touch {

struct ControllerIdentity {
  std::string path{};    // what the transport lists it under (/dev/hidraw3, sim:0)
  std::string port{};    // the USB port path ("1-2.3"), stable across re-plugging; may be empty
  std::string serial{};  // the bridge's serial number; empty when it has none
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  // Known once the parameter area was read:
  std::string version{};      // the firmware version text
  std::string fingerprint{};  // ParameterFingerprint of the area
};

// The identity the transport tells of one listed interface (no transfer is made).
[[nodiscard]] ControllerIdentity IdentityOf(HidTransport& transport, const HidInterfaceInfo& info);

// Every listed interface with these ids, in enumeration order.
[[nodiscard]] std::vector<ControllerIdentity> FindControllers(HidTransport& transport,
                                                              uint16_t vendorId,
                                                              uint16_t productId);

// Whether the user's --device (or a remembered choice) names the unit: its path, its port or
// its serial number, compared exactly.
[[nodiscard]] bool NamesUnit(const ControllerIdentity& unit, std::string_view wanted);

// Which attached controller to talk to: the one rule touchctl's --device and the window's
// remembered choice follow. attached lists the candidates; wanted names one by path, port or
// serial number, or is empty.
struct UnitChoice {
  enum class Outcome {
    kLinkDecides,         // nothing named and at most one attached: the link takes the match
    kNamed,               // wanted names exactly one: unit
    kNameMatchesNone,     // wanted names none of them: candidates are all attached
    kNameMatchesSeveral,  // wanted names more than one (a shared serial): candidates are those
    kSeveral,             // nothing named and several attached: candidates are all of them
  };
  Outcome outcome = Outcome::kLinkDecides;
  ControllerIdentity unit{};
  std::vector<ControllerIdentity> candidates{};
};
[[nodiscard]] UnitChoice ChooseUnit(const std::vector<ControllerIdentity>& attached,
                                    std::string_view wanted);

// One indented line per unit ("\n  PATH  VID:PID  port P  serial S"), to list candidates.
[[nodiscard]] std::string CandidateLines(const std::vector<ControllerIdentity>& units);

// The name to show a person: "port 1-2.3" (with ", serial X" when there is one), or the path
// for a unit without a port.
[[nodiscard]] std::string UnitName(const ControllerIdentity& unit);

// A short fingerprint (8 hex digits) of the Set block of a parameter area: two controllers
// that hold the same parameters have the same one.
inline constexpr size_t kFingerprintBytes = 512;
[[nodiscard]] std::string ParameterFingerprint(std::span<const uint8_t> area);

}  // namespace touch
