// Files touchctl writes (-o): refused targets are bad input (exit 2), checked before the
// command touches the device, and --force is the way past a write-protected file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/replace_file.h"

namespace touch::cli {

// "-o -" means standard output, for every command that writes a file.
[[nodiscard]] inline bool IsStdout(const std::string& path) { return path == "-"; }
// Writes bytes to standard output; a failed write ends the command (exit 1).
void WriteToStdout(std::span<const uint8_t> bytes);

// The writer's options for this run (--force).
[[nodiscard]] ReplaceOptions OutputOptions(bool force);

// Ends the command with exit 2 when the writer would refuse path, so that nothing is read
// from or sent to the controller for an output that cannot be written.
void CheckOutputPath(const std::string& path, bool force);

// Ends the command after a failed write (error as the writer gave it): exit 2 for a refused
// target, else exit 1; the sentence is the writer's, with what to do about it.
[[noreturn]] void FailOutput(const std::string& sentence, const Error& error);

}  // namespace touch::cli
