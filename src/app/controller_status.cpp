#include "app/controller_status.h"

#include <unistd.h>

#include "app/pages/end_user_page.h"
#include "device/hidapi_transport.h"
#include "device/udev_rule.h"

namespace touch {

bool MayOpenNode(const std::string& path) {
  if (!path.starts_with("/dev/")) return true;
  const std::string node = SplitCollectionPath(path).node;
  return ::access(node.c_str(), R_OK | W_OK) == 0;
}

std::string ControllerStatusText(const std::vector<HidInterfaceInfo>& present,
                                 uint32_t linkVendorId, uint32_t linkProductId,
                                 const std::function<bool(const std::string& path)>& mayOpen,
                                 const OutputPathLookup& outputPath,
                                 const std::optional<std::string>& installedRule) {
  auto find = [&](uint32_t vendorId, uint32_t productId) -> const HidInterfaceInfo* {
    for (const HidInterfaceInfo& info : present) {
      if (info.vendorId == (vendorId & 0xFFFF) && info.productId == (productId & 0xFFFF)) {
        return &info;
      }
    }
    return nullptr;
  };
  const HidInterfaceInfo* found = find(linkVendorId, linkProductId);
  for (size_t i = 0; found == nullptr && i < kProbeTable.size(); ++i) {
    found = find(kProbeTable[i].vendorId, kProbeTable[i].productId);
  }
  if (found == nullptr) return kControllerNotAttached;

  std::string ids =
      "(" + std::to_string(found->vendorId) + ":" + std::to_string(found->productId) + ")";
  if (outputPath) {
    if (const std::optional<OutputPath> path = outputPath(*found)) {
      ids += ", output reports by " + std::string(OutputPathName(*path));
    }
  }
  const bool allowed = mayOpen ? mayOpen(found->path) : MayOpenNode(found->path);
  if (!allowed) {
    return "Controller: attached " + ids + ", but this user may not open it: " +
           ShortPermissionAdvice(installedRule ? *installedRule : InstalledUdevRule());
  }
  return "Controller: attached " + ids;
}

}  // namespace touch
