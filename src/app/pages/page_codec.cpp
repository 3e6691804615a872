#include "app/pages/page_codec.h"

#include <string_view>

#include "app/pages/entry_controls.h"
#include "model/catalogue.h"
#include "model/image_layout.h"
#include "model/parameter_values.h"
#include "model/sliders.h"
#include "model/text_number.h"

namespace touch {
namespace {

using image::kBankOffset;
constexpr int kGridRows = 16;
constexpr int kGridColumns = 16;

const char* UserMirrorOf(std::string_view control) {
  for (const MirroredEdit& pair : kMirroredEdits) {
    if (control == pair.pageEdit) return pair.userEdit;
  }
  return nullptr;
}

std::string DecodedText(const CatalogueEntry& entry, const ParameterImage& image) {
  return std::to_string(DecodeEntry(entry, image));
}

// The value of a setting can be typed in two places: the page edit (Edit8, on the 'User'
// group that the engineering and compact views show) and the end-user page's edit (Edit175,
// driven by its slider). The window mirrors one into the other as the user changes them;
// should they still differ here, PageCopyCounts says which wins. The loser is brought in
// step, so what is sent is what both places show afterwards.
void BringMirrorsInStep(Form& form, View view) {
  const bool pageWins = PageCopyCounts(view);
  for (const MirroredEdit& pair : kMirroredEdits) {
    const std::string page = form.Text(pair.pageEdit);
    const std::string user = form.Text(pair.userEdit);
    if (page == user) continue;
    if (pageWins) {
      form.SetText(pair.userEdit, page);
    } else {
      form.SetText(pair.pageEdit, user);
    }
  }
  // Same rule for the two "Mouse Mode" buttons; they only matter in the end-user views.
  if (view == View::kEngineering) return;
  const bool pageMouse = form.Checked("RadioButton2");
  const bool userMouse = form.Checked("RadioButton4");
  if (pageMouse != userMouse) SetMouseMode(form, pageWins ? pageMouse : userMouse);
}

// A page text as a number; an error names the field as the view labels it, and its page.
// A number its bytes cannot hold is refused the same way, not cut to them (300 burnt as 44).
int32_t FieldValue(const Form& form, const CatalogueEntry& entry, View view) {
  const std::string text = form.Text(ControlOf(entry));
  const std::string_view caption = view != View::kEngineering && !entry.userCaption.empty()
                                       ? entry.userCaption
                                       : TrimmedCaption(entry);
  int32_t value = 0;
  try {
    value = StrToInt(text);
  } catch (const ConversionError&) {
    throw ConversionError(text, ControlOf(entry), caption, PageCaption(entry.page));
  }
  const ValueRange range = TypeRange(entry.type);
  if (value < range.minimum || value > range.maximum) {
    throw ConversionError::OutOfRange(text, ControlOf(entry), caption, PageCaption(entry.page),
                                      range.minimum, range.maximum);
  }
  return value;
}

}  // namespace

void SetMouseMode(Form& form, bool mouse) {
  // Checking one radio button unchecks its partner on a real window; doing both here keeps a
  // form without radio groups consistent as well.
  form.SetChecked(mouse ? "RadioButton1" : "RadioButton2", false);
  form.SetChecked(mouse ? "RadioButton3" : "RadioButton4", false);
  form.SetChecked(mouse ? "RadioButton2" : "RadioButton1", true);
  form.SetChecked(mouse ? "RadioButton4" : "RadioButton3", true);
}

void ParseCurrentParameters(Form& form, const ParameterImage& image, View view) {
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, view)) continue;
    switch (entry.type) {
      case ValueType::kFlag:
        form.SetChecked(ControlOf(entry), image[entry.offset] != 0);
        break;
      case ValueType::kMode:
        // Only bit 0 is the mode; the display code in bits 4..7 is written, never shown.
        SetMouseMode(form, (image[entry.offset] & image::kMouseModeBit) != 0);
        break;
      default: {
        const std::string text = DecodedText(entry, image);
        form.SetText(ControlOf(entry), text);
        if (const char* mirror = UserMirrorOf(ControlOf(entry))) form.SetText(mirror, text);
        break;
      }
    }
  }
}

void GetCurrentParameters(Form& form, ParameterImage& image, View view, uint8_t displayAssignment) {
  BringMirrorsInStep(form, view);
  for (const CatalogueEntry& entry : Catalogue()) {
    if (!InView(entry, view)) continue;
    switch (entry.type) {
      case ValueType::kS32:
        break;  // display only: the counter belongs to the controller
      case ValueType::kFlag:
        EncodeEntry(entry, form.Checked(ControlOf(entry)) ? 1 : 0, image);
        break;
      case ValueType::kMode:
        // The display code lives in the high nibble; the low nibble is the mode's.
        image[entry.offset] = static_cast<uint8_t>((form.Checked("RadioButton2") ? 1 : 0) |
                                                   (displayAssignment & image::kDisplayBits));
        break;
      case ValueType::kU16:
      case ValueType::kU8:
      case ValueType::kS8:
        EncodeEntry(entry, FieldValue(form, entry, view), image);
        break;
    }
  }
}

void GetCurrentRegValue(const Form& form, ParameterImage& image) {
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      const uint32_t value = static_cast<uint32_t>(StrToInt("0x" + form.Cell(c + 1, r + 1)));
      image[kBankOffset + static_cast<size_t>(16 * r + c)] = static_cast<uint8_t>(value & 0xFF);
    }
  }
}

void ShowRegisterBank(Form& form, const uint8_t* bank256) {
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c)
      form.SetCell(c + 1, r + 1, BankCellText(bank256[16 * r + c]));
  }
}

void ClearParameters(Form& form) {
  for (const CatalogueEntry& entry : Catalogue()) {
    if (entry.page == Page::kEndUser) continue;
    if (entry.type == ValueType::kFlag) {
      form.SetChecked(ControlOf(entry), false);
    } else if (entry.type != ValueType::kMode) {
      form.SetText(ControlOf(entry), "");
    }
  }
}

void ParseFWVersion(Form& form, const ParameterImage& image, View view) {
  const std::string text = FirmwareVersion(image, view);
  form.SetText("Label170", text);
  form.SetText("Label180", text);
}

}  // namespace touch
