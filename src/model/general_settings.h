// Values read from the settings file at start-up (GENERAL section).
#pragma once

#include <cstdint>

#include "device/known_controllers.h"

namespace touch {

inline constexpr int32_t kEngineeringUserType = 5829;
inline constexpr int32_t kCompactUserType = 61834207;

enum class View { kEngineering, kCompact, kStandard };

inline View ViewForUserType(int32_t userType) {
  if (userType == kEngineeringUserType) return View::kEngineering;
  if (userType == kCompactUserType) return View::kCompact;
  return View::kStandard;
}

// Each member starts at the value a missing key gives; the settings file's reader and the
// sliders' defaults take them from here.
struct GeneralSettings {
  int32_t userType = 1;
  uint32_t vendorId = DefaultController().vendorId;
  uint32_t productId = DefaultController().productId;
  int32_t defaultSensitivity = 20;
  int32_t defaultAssistDoubleClick = 30;
  int32_t defaultRightClickDelay = 2;
  int32_t defaultRightClickEnable = 0;
  int32_t defaultResponseTime = 5;
  int32_t defaultInitialContact = 30;
};

}  // namespace touch
