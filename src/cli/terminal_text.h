// What touchctl prints goes to a terminal, and some of it was never ours: a serial number, a
// version text or a name read from a device, a record or a file. A control character in it (ESC,
// BEL, a carriage return) would move the cursor, retitle the window or hide what follows, so
// every one but the line break and the tab goes out as \xNN, whoever wrote it.
#pragma once

#include <ostream>
#include <streambuf>

namespace touch::cli {

// Installed on a stream, passes what is written on to the stream's own buffer with its control
// characters (and DEL) escaped; puts that buffer back when it goes.
class EscapingBuffer final : public std::streambuf {
 public:
  explicit EscapingBuffer(std::ostream& stream);
  ~EscapingBuffer() override;
  EscapingBuffer(const EscapingBuffer&) = delete;
  EscapingBuffer& operator=(const EscapingBuffer&) = delete;

  // The stream's own buffer, for the one writer whose control characters are meant for the
  // terminal: the countdown of a wait, which rewrites its line.
  [[nodiscard]] std::streambuf* unescaped() const { return original_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  std::ostream& stream_;
  std::streambuf* original_;
};

}  // namespace touch::cli
