// Parameter files come from anywhere: any length, any bytes. Loading takes at most the image's
// 1536 bytes and zero-fills the rest; decoding the image into the pages and encoding the pages
// back must always succeed (what the pages show is what they can send), must be stable
// (decode, encode, decode shows the same), and must keep the bytes no page owns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "fuzz_support.h"
#include "model/catalogue.h"
#include "model/codec.h"
#include "model/parameter_file.h"
#include "model/text_number.h"
#include "support/map_form.h"
#include "words/error_words.h"

namespace {

using touch::fuzz::Require;

void RoundTrip(const touch::ParameterImage& image, touch::View view) {
  touch::MapForm shown;
  touch::ParseCurrentParameters(shown, image, view);
  touch::ParseFWVersion(shown, image, view);

  touch::ParameterImage encoded = image;
  try {
    touch::GetCurrentParameters(shown, encoded, view, image[472]);
  } catch (const touch::ConversionError& error) {
    Require(false, "texts the pages were filled with always encode");
  }

  touch::MapForm again;
  touch::ParseCurrentParameters(again, encoded, view);
  touch::ParseFWVersion(again, encoded, view);
  Require(again.texts == shown.texts, "decode, encode, decode shows the same texts");
  Require(again.checks == shown.checks, "decode, encode, decode shows the same check marks");

  std::array<bool, touch::kImageSize> owned{};
  for (const touch::CatalogueEntry& entry : touch::Catalogue()) {
    if (!touch::InView(entry, view)) continue;
    const int width = touch::ValueWidth(entry.type);
    for (int i = 0; i < width; ++i) owned[entry.offset + static_cast<size_t>(i)] = true;
  }
  for (size_t i = 0; i < image.size(); ++i) {
    if (!owned[i]) Require(encoded[i] == image[i], "bytes no page owns are kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = touch::fuzz::WriteScratchFile(touch::kParameterFileName,
                                                         std::span<const uint8_t>(data, size));
  touch::ParameterImage image;
  image.fill(0x3C);
  const touch::Status result = touch::LoadParameterFile(path, image);
  if (size == 0) {
    Require(!result.ok() && !touch::ErrorText(result.error()).empty(),
            "an empty file is refused with a reason");
    Require(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x3C; }),
            "a refused file leaves the image alone");
    return 0;
  }
  Require(result.ok(), "a non-empty regular file loads");
  const size_t used = std::min(size, image.size());
  Require(std::equal(data, data + used, image.begin()), "the file's bytes are the image's");
  Require(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(used), image.end(),
                      [](uint8_t b) { return b == 0; }),
          "a short file leaves zeros after its end");

  for (const touch::View view :
       {touch::View::kEngineering, touch::View::kStandard, touch::View::kCompact}) {
    RoundTrip(image, view);
  }
  return 0;
}
