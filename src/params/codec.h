// Conversions between the parameter pages and the ParameterImage.
#pragma once

#include <string>

#include "device/controller.h"
#include "params/form.h"
#include "params/general_settings.h"

namespace touch {

// Fills every catalogue control from image (decoding); touches neither image nor device.
void ParseCurrentParameters(Form& form, const ParameterImage& image, View view);
// Writes every catalogue entry's bytes into image from the controls (encoding); bytes no
// entry names keep what image holds. Throws ConversionError at the first bad text; the
// entries before it are already stored.
void GetCurrentParameters(Form& form, ParameterImage& image, View view, uint8_t displayAssignment);
// Bytes 1024..1279 from the 'Bank 0' grid ("0x" + cell text). Throws ConversionError.
void GetCurrentRegValue(const Form& form, ParameterImage& image);
// Bytes 1024..1279 into the grid as two upper-case hex digits.
void ShowRegisterBank(Form& form, const uint8_t* bank256);
// The version text (23 or 8 characters from byte 484, up to the first zero) into
// Label170 and Label180.
std::string FirmwareVersion(const ParameterImage& image, View view);
void ParseFWVersion(Form& form, const ParameterImage& image, View view);

struct ChecksumText {
  std::string text;
  Colour colour;
};
ChecksumText FormatChecksum(const ChecksumResult& result);

}  // namespace touch
