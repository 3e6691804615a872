/*
 * Converts a settings file's bytes between UTF-16 in either byte order and the UTF-8 text that
 * profile parsing works on. DetectProfileEncoding picks the encoding from the first two bytes.
 * DecodeProfile skips those two bytes and feeds each UTF-16 unit or surrogate pair to AppendUtf8.
 * EncodeProfile walks the UTF-8 with NextUtf8 and writes a fresh mark followed by the units.
 * kBytes passes unchanged through both directions, so unmarked files keep every byte.
 */
#include "settings/profile_encoding.h"

#include <cstdint>

namespace touch {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The range of the code point picks one to four bytes: U+00E9 is below 0x800, so it becomes 0xC0|3
// = 0xC3 and then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of UTF-8 text (malformed bytes give U+FFFD, one byte at a time).
char32_t NextUtf8(std::string_view text, size_t* pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(*pos);
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (length == 0 || *pos + length > text.size()) {
    // Advancing by a single byte lets the bytes after a bad lead or a cut-off sequence be read
    // again as code points of their own.
    ++*pos;
    return kReplacement;
  }
  // The lead keeps its low payload bits (0x1F for two bytes, 0x0F for three, 0x07 for four), and
  // each continuation byte shifts in six more.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(*pos + i) & 0xC0) != 0x80) {
      ++*pos;
      return kReplacement;
    }
    c = (c << 6) | (byte(*pos + i) & 0x3F);
  }
  *pos += length;
  return c;
}

}  // namespace

ProfileEncoding DetectProfileEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return ProfileEncoding::kUtf16Le;
  if (bytes.starts_with("\xFE\xFF")) return ProfileEncoding::kUtf16Be;
  return ProfileEncoding::kBytes;
}

std::string DecodeProfile(std::string_view bytes, ProfileEncoding encoding) {
  if (encoding == ProfileEncoding::kBytes) return std::string(bytes);
  const bool little = encoding == ProfileEncoding::kUtf16Le;
  const auto unit = [&](size_t i) {
    const auto a = static_cast<uint8_t>(bytes[i]);
    const auto b = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<char16_t>(little ? a | b << 8 : b | a << 8);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  // Starting at 2 skips the byte-order mark, so the bytes must begin with it; an odd final byte
  // has no partner and is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // A high unit followed by a low one combines: 0xD83D then 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A lone low surrogate, or a high one without its low partner, becomes U+FFFD rather than an
    // encoded surrogate.
    AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? kReplacement : char32_t{u});
  }
  return out;
}

std::string EncodeProfile(std::string_view text, ProfileEncoding encoding) {
  if (encoding == ProfileEncoding::kBytes) return std::string(text);
  const bool little = encoding == ProfileEncoding::kUtf16Le;
  std::string out;
  out.reserve(text.size() * 2 + 2);
  const auto put = [&](char16_t u) {
    const auto low = static_cast<char>(u & 0xFF);
    const auto high = static_cast<char>(u >> 8);
    out += little ? low : high;
    out += little ? high : low;
  };
  put(0xFEFF);
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = NextUtf8(text, &pos);
    if (c >= 0x10000) {
      // Code points past 16 bits are split back into a pair, the inverse of the combining in
      // DecodeProfile.
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace touch
