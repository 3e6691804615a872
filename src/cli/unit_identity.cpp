/*
 * Gathers what identifies an attached controller and what it holds, for list, backups and
 * provision. ReadUnit opens a link with the unit's ids and path, reads the parameter set and hands
 * it to NoteHolding, which derives the version and the fingerprint. IdentityText, HoldingText and
 * AddIdentity then write only the fields that are not empty, so a unit whose read failed shows its
 * port and serial alone.
 */
#include "cli/unit_identity.h"

#include <algorithm>

#include "model/codec.h"
#include "ops/parameter_row.h"

namespace touch::cli {

bool IsKnownController(uint16_t vendorId, uint16_t productId) {
  return std::ranges::any_of(kKnownControllers, [&](const KnownController& row) {
    return row.vendorId == vendorId && row.productId == productId;
  });
}

void NoteHolding(ControllerIdentity& unit, std::span<const uint8_t> area) {
  ParameterImage image{};
  // An area shorter than the image leaves the rest zero, and a longer one is cut for the version,
  // but the fingerprint below is taken over the whole area.
  std::copy_n(area.begin(), std::min(area.size(), image.size()), image.begin());
  unit.version = FirmwareVersion(image, View::kStandard);
  unit.fingerprint = ParameterFingerprint(area);
}

bool ReadUnit(CliContext& ctx, ControllerIdentity& unit) {
  DeviceLink link(ctx.transport());
  link.LinkVendorId = unit.vendorId;
  link.LinkProductId = unit.productId;
  link.devicePath = unit.path;
  const Result<ParameterSet> read = ReadParameterSetAt(link, ctx.session().controllerTarget);
  if (!read) return false;
  NoteHolding(unit, *read);
  return true;
}

std::string IdentityText(const ControllerIdentity& unit) {
  std::string text;
  if (!unit.port.empty()) text += "port " + unit.port + "  ";
  if (!unit.serial.empty()) text += "serial " + unit.serial + "  ";
  return text;
}

std::string HoldingText(const ControllerIdentity& unit) {
  std::string text;
  if (!unit.version.empty()) text += "  version " + unit.version;
  if (!unit.fingerprint.empty()) text += "  fingerprint " + unit.fingerprint;
  return text;
}

void AddIdentity(Json& entry, const ControllerIdentity& unit) {
  if (!unit.port.empty()) entry["port"] = JsonText(unit.port);
  if (!unit.serial.empty()) entry["serial"] = JsonText(unit.serial);
  if (!unit.version.empty()) entry["version"] = JsonText(unit.version);
  if (!unit.fingerprint.empty()) entry["fingerprint"] = unit.fingerprint;
}

}  // namespace touch::cli
