// The identity of one attached controller with what it holds (version and fingerprint), as
// list, backups and provision show and record it.
#pragma once

#include <span>

#include "cli/cli_context.h"
#include "cli/json_out.h"
#include "device/identity.h"
#include "ops/controller_service.h"

namespace touch::cli {

// Whether a listed interface is one of the known controllers (its ids are a row of the
// table): only those are sent the parameter read.
[[nodiscard]] bool IsKnownController(uint16_t vendorId, uint16_t productId);

// Reads the part of the unit's area that Set writes over a link of its own (the unit's path
// and ids) and fills in its version and fingerprint; false when the read failed (the identity
// stays without them).
bool ReadUnit(CliContext& ctx, ControllerIdentity& unit);

// Fills in version and fingerprint from an area (or its Set block) already read.
void NoteHolding(ControllerIdentity& unit, std::span<const uint8_t> area);

// list's words for a unit: "port 1-2.3  serial X  " (what is known, each followed by two
// blanks), and "  version V  fingerprint F" once read.
[[nodiscard]] std::string IdentityText(const ControllerIdentity& unit);
[[nodiscard]] std::string HoldingText(const ControllerIdentity& unit);
// The same as members of a JSON object: "port", "serial", "version", "fingerprint" when known.
void AddIdentity(Json& entry, const ControllerIdentity& unit);

}  // namespace touch::cli
