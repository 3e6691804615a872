// The state the window owns and every operation shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device/controller.h"
#include "device/link.h"
#include "model/general_settings.h"

namespace touch {

struct Session {
  Session(DeviceLink& link, GeneralSettings settings)
      : link(link), settings(settings), view(ViewForUserType(settings.userType)) {
    link.LinkVendorId = settings.vendorId;
    link.LinkProductId = settings.productId;
  }

  DeviceLink& link;
  GeneralSettings settings;
  View view;
  ParameterImage image{};  // the shared ParameterImage, zero until a Read or Load
  // The fingerprint of the Set block the pages were made from, as the last job read it back
  // (nullopt: none known). A write from the pages checks it against what the controller holds.
  std::optional<std::string> pagesFrom;
  uint8_t displayAssignment = 0;  // high nibble: display code ORed into byte 472 (end-user views)
  int detectedVariant = 0;        // probe-table row that answered Auto Detect (1..6), 0 none
  uint8_t controllerTarget = 0;   // never assigned: controller commands go to target 0
  // Where the automatic backups go; empty: BackupFolder().
  std::filesystem::path backupFolder;

  Controller controller() { return Controller(link.bridge(), controllerTarget); }
};

}  // namespace touch
