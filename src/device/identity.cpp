/*
 * Builds identities of attached controllers from the transport's listing and picks one of them.
 * FindControllers filters Enumerate by ids and asks Describe for each unit's port; ChooseUnit runs
 * NamesUnit over that list against the user's name; CandidateLines and UnitName turn the results
 * into message text. ParameterFingerprint hashes the start of a parameter area.
 */
#include "device/identity.h"

#include <algorithm>
#include <cstdio>

namespace touch {

ControllerIdentity IdentityOf(HidTransport& transport, const HidInterfaceInfo& info) {
  ControllerIdentity unit;
  unit.path = info.path;
  // version and fingerprint stay empty here; they are filled only after the parameter area is
  // read.
  unit.port = transport.Describe(info.path).usbPort;
  unit.serial = info.serial;
  unit.vendorId = info.vendorId;
  unit.productId = info.productId;
  return unit;
}

std::vector<ControllerIdentity> FindControllers(HidTransport& transport, uint16_t vendorId,
                                                uint16_t productId) {
  std::vector<ControllerIdentity> units;
  for (const HidInterfaceInfo& info : transport.Enumerate()) {
    if (info.vendorId != vendorId || info.productId != productId) continue;
    units.push_back(IdentityOf(transport, info));
  }
  return units;
}

bool NamesUnit(const ControllerIdentity& unit, std::string_view wanted) {
  // An empty name matches nothing, so a unit's empty port or serial can never match it.
  if (wanted.empty()) return false;
  return wanted == unit.path || wanted == unit.port || wanted == unit.serial;
}

UnitChoice ChooseUnit(const std::vector<ControllerIdentity>& attached, std::string_view wanted) {
  UnitChoice choice;
  if (!wanted.empty()) {
    for (const ControllerIdentity& unit : attached) {
      if (NamesUnit(unit, wanted)) choice.candidates.push_back(unit);
    }
    if (choice.candidates.size() == 1) {
      choice.outcome = UnitChoice::Outcome::kNamed;
      choice.unit = choice.candidates.front();
    } else if (choice.candidates.empty()) {
      choice.outcome = UnitChoice::Outcome::kNameMatchesNone;
      // All attached units become candidates so the message can show what does exist.
      choice.candidates = attached;
    } else {
      choice.outcome = UnitChoice::Outcome::kNameMatchesSeveral;
    }
    return choice;
  }
  // With no name and at most one unit, the outcome stays kLinkDecides and candidates stay empty.
  if (attached.size() > 1) {
    choice.outcome = UnitChoice::Outcome::kSeveral;
    choice.candidates = attached;
  }
  return choice;
}

std::string CandidateLines(const std::vector<ControllerIdentity>& units) {
  std::string lines;
  for (const ControllerIdentity& unit : units) {
    // Ids print in decimal: vendor 4660 with product 22136 gives "4660:22136".
    lines += "\n  " + unit.path + "  " + std::to_string(unit.vendorId) + ":" +
             std::to_string(unit.productId);
    if (!unit.port.empty()) lines += "  port " + unit.port;
    if (!unit.serial.empty()) lines += "  serial " + unit.serial;
  }
  return lines;
}

std::string UnitName(const ControllerIdentity& unit) {
  std::string name = unit.port.empty() ? unit.path : "port " + unit.port;
  if (!unit.serial.empty()) name += ", serial " + unit.serial;
  return name;
}

std::string ParameterFingerprint(std::span<const uint8_t> area) {
  // FNV-1a: short, stable across versions of this program, and enough to tell sets apart.
  uint32_t hash = 2166136261u;
  // Only the first kFingerprintBytes bytes count, so areas that differ only after byte 512 share a
  // fingerprint; a shorter area is hashed whole.
  for (const uint8_t byte : area.first(std::min(area.size(), kFingerprintBytes))) {
    hash ^= byte;
    hash *= 16777619u;
  }
  char text[9];
  // Eight zero-padded lowercase hex digits plus the terminator fill text exactly.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return text;
}

}  // namespace touch
