#include "device/sim/sim_digitizer.h"

#include <iterator>

namespace touch::sim {

namespace {

constexpr uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
constexpr uint8_t High(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

// One item a line, as a descriptor tool prints it.
// clang-format off
constexpr uint8_t kDescriptor[] = {
    0x05, 0x0D,                    // Usage Page (Digitizer)
    0x09, 0x04,                    // Usage (Touch Screen)
    0xA1, 0x01,                    // Collection (Application)
    0x85, kDigitizerTouchReport,   //   Report ID (1)
    0x09, 0x22,                    //   Usage (Finger)
    0xA1, 0x02,                    //   Collection (Logical)
    0x09, 0x42,                    //     Usage (Tip Switch)
    0x15, 0x00, 0x25, 0x01,        //     Logical 0..1
    0x75, 0x01, 0x95, 0x01,        //     1 bit
    0x81, 0x02,                    //     Input (Data, Variable, Absolute)
    0x75, 0x07, 0x81, 0x03,        //     7 bits of padding
    0x09, 0x51,                    //     Usage (Contact Identifier)
    0x25, 0x7F, 0x75, 0x08,        //     Logical 0..127, 8 bits
    0x81, 0x02,                    //     Input
    0x05, 0x01,                    //     Usage Page (Generic Desktop)
    0x75, 0x10,                    //     16 bits
    0x55, 0x0E, 0x65, 0x11,        //     Unit cm, exponent -2: tenths of a millimetre
    0x35, 0x00,                    //     Physical Minimum 0
    0x09, 0x30,                    //     Usage (X)
    0x26, Low(kDigitizerMaxX), High(kDigitizerMaxX),
    0x46, Low(kDigitizerWidthTenthsMm), High(kDigitizerWidthTenthsMm),
    0x81, 0x02,                    //     Input
    0x09, 0x31,                    //     Usage (Y)
    0x26, Low(kDigitizerMaxY), High(kDigitizerMaxY),
    0x46, Low(kDigitizerHeightTenthsMm), High(kDigitizerHeightTenthsMm),
    0x81, 0x02,                    //     Input
    0xC0,                          //   End Collection
    0x05, 0x0D,                    //   Usage Page (Digitizer)
    0x55, 0x00, 0x65, 0x00,        //   no unit
    0x45, 0x00,                    //   Physical Maximum 0
    0x09, 0x54,                    //   Usage (Contact Count)
    0x25, 0x7F, 0x75, 0x08,        //   Logical 0..127, 8 bits
    0x95, 0x01, 0x81, 0x02,        //   Input
    0x85, kDigitizerMaxCountReport,  // Report ID (2)
    0x09, 0x55,                    //   Usage (Contact Count Maximum)
    0x25, kDigitizerContacts,      //   Logical 0..10
    0xB1, 0x02,                    //   Feature (Data, Variable, Absolute)
    0xC0,                          // End Collection
};
// clang-format on

}  // namespace

const std::vector<uint8_t>& DigitizerReportDescriptor() {
  static const std::vector<uint8_t> kBytes(std::begin(kDescriptor), std::end(kDescriptor));
  return kBytes;
}

std::vector<std::vector<uint8_t>> DigitizerFrame(const std::vector<Contact>& frame) {
  std::vector<std::vector<uint8_t>> reports;
  for (size_t i = 0; i < frame.size(); ++i) {
    const Contact& c = frame[i];
    reports.push_back({kDigitizerTouchReport, static_cast<uint8_t>(c.down ? 1 : 0), c.id,
                       static_cast<uint8_t>(c.x & 0xFF), static_cast<uint8_t>(c.x >> 8),
                       static_cast<uint8_t>(c.y & 0xFF), static_cast<uint8_t>(c.y >> 8),
                       static_cast<uint8_t>(i == 0 ? frame.size() : 0)});
  }
  return reports;
}

std::optional<std::vector<uint8_t>> DigitizerFeature(uint8_t reportId) {
  if (reportId != kDigitizerMaxCountReport) return std::nullopt;
  return std::vector<uint8_t>{kDigitizerMaxCountReport, kDigitizerContacts};
}

}  // namespace touch::sim
