#include "device/sim/sim_digitizer.h"

namespace touch::sim {

const std::vector<uint8_t>& DigitizerReportDescriptor() {
  static const std::vector<uint8_t> kDescriptor = {
      0x05,
      0x0D,  // Usage Page (Digitizer)
      0x09,
      0x04,  // Usage (Touch Screen)
      0xA1,
      0x01,  // Collection (Application)
      0x85,
      kDigitizerTouchReport,
      0x09,
      0x22,  //   Usage (Finger)
      0xA1,
      0x02,  //   Collection (Logical)
      0x09,
      0x42,  //     Usage (Tip Switch): 1 bit
      0x15,
      0x00,
      0x25,
      0x01,
      0x75,
      0x01,
      0x95,
      0x01,
      0x81,
      0x02,
      0x75,
      0x07,
      0x81,
      0x03,  // 7 bits of padding
      0x09,
      0x51,  //     Usage (Contact Identifier): 1 byte
      0x25,
      0x7F,
      0x75,
      0x08,
      0x81,
      0x02,
      0x05,
      0x01,  //     Usage Page (Generic Desktop): X and Y, 16 bits each,
      0x75,
      0x10,  //     in tenths of a millimetre (cm, exponent -2)
      0x55,
      0x0E,
      0x65,
      0x11,
      0x35,
      0x00,
      0x09,
      0x30,
      0x26,
      kDigitizerMaxX & 0xFF,
      kDigitizerMaxX >> 8,  // Usage (X)
      0x46,
      kDigitizerWidthTenthsMm & 0xFF,
      kDigitizerWidthTenthsMm >> 8,
      0x81,
      0x02,
      0x09,
      0x31,
      0x26,
      kDigitizerMaxY & 0xFF,
      kDigitizerMaxY >> 8,  // Usage (Y)
      0x46,
      kDigitizerHeightTenthsMm & 0xFF,
      kDigitizerHeightTenthsMm >> 8,
      0x81,
      0x02,
      0xC0,  //   End Collection
      0x05,
      0x0D,  //   Usage Page (Digitizer), no unit
      0x55,
      0x00,
      0x65,
      0x00,
      0x45,
      0x00,
      0x09,
      0x54,  //   Usage (Contact Count): 1 byte
      0x25,
      0x7F,
      0x75,
      0x08,
      0x95,
      0x01,
      0x81,
      0x02,
      0x85,
      kDigitizerMaxCountReport,
      0x09,
      0x55,  //   Usage (Contact Count Maximum): feature, 1 byte
      0x25,
      kDigitizerContacts,
      0xB1,
      0x02,
      0xC0,  // End Collection
  };
  return kDescriptor;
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
