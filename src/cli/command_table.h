// What each touchctl command does to a controller, as data: the one place that says which
// commands open one, which only read and which may be previewed with --dry-run.
#pragma once

#include <string>
#include <string_view>

namespace touch::cli {

enum class Reach {
  kNone,     // opens no controller (or chooses its own units, as provision and station do)
  kReads,    // opens one and only reads: with several attached, the first is used and named
  kChanges,  // opens one and may change it: with several attached, --device must choose
};

struct CommandRow {
  std::string_view name;  // as typed, below the program ("reg write")
  Reach reach;
  bool looksFirst = false;  // reads and compares before writing: --dry-run and --always apply
};

inline constexpr CommandRow kCommandTable[] = {
    {"list", Reach::kNone},
    {"backups", Reach::kNone},
    {"image", Reach::kNone},
    {"generate", Reach::kNone},
    {"disks", Reach::kNone},
    {"descriptor", Reach::kNone},
    {"import", Reach::kNone},
    {"support-bundle", Reach::kNone},
    {"input", Reach::kNone},
    {"map", Reach::kNone},
    {"read", Reach::kReads},
    {"checksum", Reach::kReads},
    {"reg read", Reach::kReads},
    {"bank", Reach::kReads},
    {"show", Reach::kReads},
    {"get", Reach::kReads},
    {"detect", Reach::kReads},
    {"diff", Reach::kReads},
    {"export", Reach::kReads},
    {"write", Reach::kChanges, true},
    {"set", Reach::kChanges, true},
    {"apply", Reach::kChanges, true},
    {"restore", Reach::kChanges, true},
    {"provision", Reach::kNone, true},
    {"station", Reach::kNone},
    {"burn", Reach::kChanges},
    {"erase", Reach::kChanges},
    {"defaults", Reach::kChanges},
    {"reg write", Reach::kChanges},
    {"calibrate", Reach::kChanges},
    {"bootloader", Reach::kChanges},
    {"update", Reach::kChanges},
};

// The row of a command; nullptr for a name the table does not hold.
[[nodiscard]] const CommandRow* CommandRowOf(std::string_view name);

// The commands --dry-run and --always are for, as a sentence lists them ("write, set, apply,
// restore and provision").
[[nodiscard]] std::string LooksFirstCommands();

}  // namespace touch::cli
