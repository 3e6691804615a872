// Which controller a command talks to when several are attached: --device names one by its
// path, USB port or serial number; without it, a command that changes a controller refuses
// to guess, and one that only reads says which it used. What each command does to a
// controller comes from the command table.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_table.h"
#include "device/identity.h"
#include "device/known_controllers.h"

namespace touch::cli {
namespace {

std::string IdsText(uint16_t vendorId, uint16_t productId) {
  return std::to_string(vendorId) + ":" + std::to_string(productId);
}

}  // namespace

void CliContext::SelectController() {
  // A command the table does not hold counts as changing a controller: the safe side.
  const CommandRow* row = CommandRowOf(command);
  if ((options.dryRun || options.ifChanged || options.always) &&
      (row == nullptr || !row->looksFirst)) {
    BadInput(std::string(options.dryRun      ? "--dry-run"
                         : options.ifChanged ? "--if-changed"
                                             : "--always") +
             " is for " + LooksFirstCommands() + ": leave it out of " + command +
             "; nothing was sent.");
  }
  const Reach reach = command.empty()  ? Reach::kNone
                      : row != nullptr ? row->reach
                                       : Reach::kChanges;
  if (reach == Reach::kNone || replay_ != nullptr) return;
  const auto vendorId = static_cast<uint16_t>(link_->LinkVendorId & 0xFFFF);
  const auto productId = static_cast<uint16_t>(link_->LinkProductId & 0xFFFF);

  if (options.device) {
    // Any known controller may be named; its own ids then become the link's unless the
    // user gave others.
    const std::vector<uint16_t> vendors = KnownVendorIds();
    std::vector<ControllerIdentity> attached;
    for (const HidInterfaceInfo& info : transport_->Enumerate()) {
      const bool wanted = options.vid ? info.vendorId == vendorId
                                      : std::ranges::find(vendors, info.vendorId) != vendors.end();
      if (!wanted || (options.pid && info.productId != productId)) continue;
      attached.push_back(IdentityOf(*transport_, info));
    }
    const UnitChoice choice = ChooseUnit(attached, *options.device);
    if (choice.outcome == UnitChoice::Outcome::kNameMatchesNone) {
      Fail("No controller is attached at '" + *options.device +
           "': give --device the path, port or serial number of one of these (touchctl list)" +
           (attached.empty() ? std::string(": none is attached.")
                             : ":" + CandidateLines(choice.candidates)));
    }
    if (choice.outcome == UnitChoice::Outcome::kNameMatchesSeveral) {
      BadInput("'" + *options.device + "' names more than one controller: give its path or port:" +
               CandidateLines(choice.candidates));
    }
    selected_ = choice.unit;
    link_->LinkVendorId = selected_.vendorId;
    link_->LinkProductId = selected_.productId;
  } else {
    const UnitChoice choice = ChooseUnit(FindControllers(*transport_, vendorId, productId), "");
    if (choice.outcome != UnitChoice::Outcome::kSeveral) return;  // the link finds it, as ever
    const std::vector<ControllerIdentity>& units = choice.candidates;
    if (reach == Reach::kChanges) {
      BadInput(std::to_string(units.size()) + " controllers " + IdsText(vendorId, productId) +
               " are attached: choose one with --device PATH|PORT|SERIAL:" + CandidateLines(units));
    }
    selected_ = units.front();
    std::cerr << "Using " << selected_.path << " (" << UnitName(selected_) << ") of "
              << units.size() << " controllers " << IdsText(vendorId, productId)
              << "; choose another with --device.\n";
  }
  link_->devicePath = selected_.path;
  if (simBus_ != nullptr) {
    if (const int unit = simBus_->UnitOf(selected_.path); unit >= 0) {
      sim_ = &simBus_->unit(static_cast<size_t>(unit));
    }
  }
}

}  // namespace touch::cli
