/*
 * Derives the "Controller:" status line from the listed HID interfaces alone. ListedController
 * picks the interface that counts, ControllerStatusText describes it with its ids, optional port
 * and output path and any permission advice, and ControllerLine replaces the attached text while a
 * boot-loader entry or restart is pending, resetting BusStep once that wait is over.
 */
#include "app/controller_status.h"

#include <unistd.h>

#include "app/pages/end_user_page.h"
#include "app/pages/firmware_page.h"
#include "device/hidapi_transport.h"
#include "device/udev_rule.h"

namespace touch {

bool MayOpenNode(const std::string& path) {
  // Paths outside /dev, such as the simulator's, skip the permission check.
  if (!path.starts_with("/dev/")) return true;
  const std::string node = SplitCollectionPath(path).node;
  // access(2) checks read and write for the real user, on the node without its collection suffix.
  return ::access(node.c_str(), R_OK | W_OK) == 0;
}

const HidInterfaceInfo* ListedController(const std::vector<HidInterfaceInfo>& present,
                                         uint32_t linkVendorId, uint32_t linkProductId) {
  auto find = [&](uint32_t vendorId, uint32_t productId) -> const HidInterfaceInfo* {
    for (const HidInterfaceInfo& info : present) {
      // Only the low 16 bits are compared, so a link id 0x10001234 matches vendor 0x1234.
      if (info.vendorId == (vendorId & 0xFFFF) && info.productId == (productId & 0xFFFF)) {
        return &info;
      }
    }
    return nullptr;
  };
  const HidInterfaceInfo* found = find(linkVendorId, linkProductId);
  // The probe pairs are tried in table order only when the link's ids matched nothing; for each
  // pair the first listed interface wins.
  for (size_t i = 0; found == nullptr && i < kProbeTable.size(); ++i) {
    found = find(kProbeTable[i].vendorId, kProbeTable[i].productId);
  }
  return found;
}

std::string BootLoaderStatusText(View view) {
  if (view == View::kStandard) return kBootLoaderStatus;
  return "Controller: in its boot loader (a \"CRP DISABLD\" disk is present). Press \"Copy\" "
         "to copy the image.";
}

std::string EnteringBootLoaderText(View view) {
  if (view == View::kStandard) return kAfterConnectStatus;
  return "Controller: restarting into its boot loader. Press \"Copy\" to copy the image once "
         "its disk is there.";
}

std::string ControllerLine(const ControllerLook& look, BusStep* step,
                           const std::string& attachedText) {
  // A disk present ends any wait, whatever step was recorded.
  if (look.bootDisk) {
    *step = BusStep::kNone;
    return BootLoaderStatusText(look.view);
  }
  const bool listed = look.listed;
  switch (*step) {
    case BusStep::kEnteringBootLoader:
      // Right after Connect the controller may still be listed, so justActed keeps the entering
      // text; a later look that finds it listed falls through and ends the step.
      if (!listed || look.justActed) return EnteringBootLoaderText(look.view);
      break;
    case BusStep::kRestarting:
      if (!listed) return kRestartingStatus;
      break;
    case BusStep::kNone:
      break;
  }
  // Seeing a controller back on the bus ends whichever wait was pending.
  if (listed) *step = BusStep::kNone;
  return attachedText;
}

std::string ControllerStatusText(const std::vector<HidInterfaceInfo>& present,
                                 uint32_t linkVendorId, uint32_t linkProductId,
                                 const std::function<bool(const std::string& path)>& mayOpen,
                                 const OutputPathLookup& outputPath,
                                 const std::optional<std::string>& installedRule,
                                 const PortLookup& portOf) {
  const HidInterfaceInfo* found = ListedController(present, linkVendorId, linkProductId);
  if (found == nullptr) return kControllerNotAttached;

  std::string ids =
      "(" + std::to_string(found->vendorId) + ":" + std::to_string(found->productId) + ")";
  if (portOf) {
    if (const std::string port = portOf(*found); !port.empty()) ids += " at port " + port;
  }
  if (outputPath) {
    if (const std::optional<OutputPath> path = outputPath(*found)) {
      ids += ", output reports by " + std::string(OutputPathName(*path));
    }
  }
  // A given mayOpen replaces the access(2) check, e.g. for callers without real nodes.
  const bool allowed = mayOpen ? mayOpen(found->path) : MayOpenNode(found->path);
  if (!allowed) {
    // The installed udev rule is looked up only when installedRule was not given.
    return "Controller: attached " + ids + ", but this user may not open it: " +
           ShortPermissionAdvice(installedRule ? *installedRule : InstalledUdevRule());
  }
  return "Controller: attached " + ids;
}

}  // namespace touch
