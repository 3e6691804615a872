// The panel as the simulated controller presents it: a multitouch touchscreen digitizer with
// a report descriptor of its own, beside the bridge. The kernel's hid-multitouch driver binds
// it and makes an input device; tests and the VM feed it contacts as input reports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace touch::sim {

// What the descriptor declares: 0..kDigitizerMaxX over kDigitizerWidthTenthsMm tenths of a
// millimetre (15 units per mm both ways) and up to kDigitizerContacts contacts at once.
inline constexpr uint16_t kDigitizerMaxX = 4095;
inline constexpr uint16_t kDigitizerMaxY = 2295;
inline constexpr uint16_t kDigitizerWidthTenthsMm = 2730;
inline constexpr uint16_t kDigitizerHeightTenthsMm = 1530;
inline constexpr uint8_t kDigitizerContacts = 10;

inline constexpr uint8_t kDigitizerTouchReport = 1;     // input: one contact per report
inline constexpr uint8_t kDigitizerMaxCountReport = 2;  // feature: the contact count maximum
inline constexpr size_t kDigitizerTouchReportBytes = 8;

const std::vector<uint8_t>& DigitizerReportDescriptor();

struct Contact {
  uint8_t id = 0;
  bool down = true;  // false: the finger left (the contact's last report)
  uint16_t x = 0;
  uint16_t y = 0;
};

// One frame of contacts as input reports, one per contact; the first carries the frame's
// contact count, the others 0, as a hybrid-mode digitizer sends them.
// @0 report id 1, @1 bit 0 tip switch, @2 contact id, @3 x (LE16), @5 y (LE16), @7 count
[[nodiscard]] std::vector<std::vector<uint8_t>> DigitizerFrame(const std::vector<Contact>& frame);

// The answer to a GET_REPORT of a feature report, id first; nullopt for a report the
// digitizer does not have.
[[nodiscard]] std::optional<std::vector<uint8_t>> DigitizerFeature(uint8_t reportId);

}  // namespace touch::sim
