// Parameter sets as text are edited by hand and come from anywhere: any bytes must give
// either an image or a refusal that names a line, never a half-changed image; what is read
// must write back to a text that reads as the same image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "model/parameter_text.h"

using touch::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  touch::ParameterImage image;
  image.fill(0x3C);
  const touch::Status result = touch::ReadParameterText(text, image);
  if (!result.ok()) {
    // The reader's own refusal carries its facts (the caller adds the file's name and step).
    const touch::Error& error = result.error();
    Require(error.line >= 1 &&
                (error.detail == touch::ErrorDetail::kUtf16Text ||
                 (error.detail == touch::ErrorDetail::kTextFault && !error.subject.empty())),
            "a refusal names its line and says why");
    Require(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x3C; }),
            "a refused text leaves the image alone");
    return 0;
  }
  touch::ParameterImage again;
  again.fill(0xC3);
  Require(touch::ReadParameterText(touch::ParameterText(image), again).ok(),
          "what was read writes back as a text that reads");
  Require(again == image, "text, image, text, image gives the same image");
  return 0;
}
