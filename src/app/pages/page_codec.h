// The parameter pages and the ParameterImage: every catalogue control filled from an image
// and read back into one, the 'Bank 0' grid, the version labels and the mode radio pairs.
#pragma once

#include <cstdint>
#include <string>

#include "app/pages/form.h"
#include "model/catalogue.h"
#include "model/codec.h"
#include "model/general_settings.h"

namespace touch {

// The page edits that the end-user page shows again under its own controls, and the
// matching "Touch Mode"/"Mouse Mode" radio pairs. The codec keeps each pair in step.
struct MirroredEdit {
  const char* pageEdit;  // "Edit8"
  const char* userEdit;  // "Edit175"
};
inline constexpr MirroredEdit kMirroredEdits[] = {
    {"Edit8", "Edit175"}, {"Edit31", "Edit176"}, {"Edit15", "Edit177"}};

// Both "Touch Mode"/"Mouse Mode" radio pairs to one mode (the compact view encodes from the
// 'User' group's pair, the other views from the end-user page's).
void SetMouseMode(Form& form, bool mouse);

// Fills every catalogue control of the view from image (decoding); touches neither image
// nor device. The end-user edits Edit175..177 and both radio pairs are filled alongside
// their page controls.
void ParseCurrentParameters(Form& form, const ParameterImage& image, View view);
// Writes every catalogue entry's bytes into image from the controls (encoding); bytes no
// entry names keep what image holds. Throws ConversionError at the first bad text; the
// entries before it are already stored.
void GetCurrentParameters(Form& form, ParameterImage& image, View view, uint8_t displayAssignment);
// Bytes 1024..1279 from the 'Bank 0' grid ("0x" + cell text). Throws ConversionError.
void GetCurrentRegValue(const Form& form, ParameterImage& image);
// 256 bank bytes into the grid as two upper-case hex digits (cell column c+1, row r+1).
void ShowRegisterBank(Form& form, const uint8_t* bank256);
// Empties Edit1..Edit168 and unchecks CheckBox1..CheckBox7; nothing else changes.
void ClearParameters(Form& form);
// The version text into Label170 and Label180.
void ParseFWVersion(Form& form, const ParameterImage& image, View view);

}  // namespace touch
