/*
 * Escapes terminal control bytes on their way through a stream. EscapingBuffer takes the stream's
 * place as its buffer, so every write reaches xsputn, which hands runs of passing bytes straight
 * to the buffer it replaced and sends each other byte through EscapeControls as \xNN. The
 * destructor puts that buffer back, so writes are escaped only while the EscapingBuffer exists.
 */
#include "cli/terminal_text.h"

#include <string>
#include <string_view>

#include "common/ascii.h"

namespace touch::cli {
namespace {

bool PassesAsItIs(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Line break and tab pass, and so does every byte from 0x80 up, so UTF-8 text keeps its letters.
  return (byte >= 0x20 && byte != 0x7F) || c == '\n' || c == '\t';
}

}  // namespace

EscapingBuffer::EscapingBuffer(std::ostream& stream)
    : stream_(stream), original_(stream.rdbuf(this)) {}

EscapingBuffer::~EscapingBuffer() { stream_.rdbuf(original_); }

EscapingBuffer::int_type EscapingBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char one = traits_type::to_char_type(c);
  return xsputn(&one, 1) == 1 ? c : traits_type::eof();
}

std::streamsize EscapingBuffer::xsputn(const char* data, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    // The run of bytes that pass as they are, in one piece; then one escaped byte.
    std::streamsize run = 0;
    while (done + run < count && PassesAsItIs(data[done + run])) ++run;
    if (run > 0 && original_->sputn(data + done, run) != run) return done;
    done += run;
    if (done == count) break;
    const std::string escaped = EscapeControls(std::string_view(data + done, 1));
    const auto size = static_cast<std::streamsize>(escaped.size());
    if (original_->sputn(escaped.data(), size) != size) return done;
    ++done;
  }
  return done;
}

int EscapingBuffer::sync() { return original_->pubsync(); }

}  // namespace touch::cli
