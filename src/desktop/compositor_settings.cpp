/*
 * Builds and reads the config text that ties a touch panel to an output for each compositor, plus
 * the names, checks and commands around it. WithMapping adds a block framed by a begin comment and
 * an end comment, in '#' or XML comment syntax. Flags in the begin comment record whether the file
 * was created or a line end was added. FindBlock reads those flags back, so WithoutMapping removes
 * exactly what was added and restores the earlier bytes. The begin comment also carries the
 * output, which MappedOutput returns without parsing the compositor's own syntax.
 */
#include "desktop/compositor_settings.h"

#include <algorithm>
#include <cstdio>

#include "common/xml_text.h"

namespace touch {
namespace {

// The marks around our block. The flags after the opening words say how the block was put
// in, so that taking it out undoes exactly that.
constexpr std::string_view kBegin = "touch-utility: the panel's output";
// Part of the begin comment's words only; FindBlock searches for kBegin, not for this tail.
constexpr std::string_view kBeginTail = " (touchctl map --remove takes this out)";
constexpr std::string_view kEnd = "touch-utility: end";
// Flag set when no file existed, so that removing the block deletes the file again.
constexpr std::string_view kFileMade = " [file made]";    // the file did not exist
// Flag set when a newline had to be added before the block, so that removing it drops that newline
// as well.
constexpr std::string_view kLineEnded = " [line ended]";  // the text's last line had no end
// Must be the last part of the begin comment: the output is read from here to the line's end or
// the XML close.
constexpr std::string_view kOutputKey = "output: ";

// labwc's rc.xml is the only XML config here; every other file takes '#' comments.
bool InXml(Compositor compositor) { return compositor == Compositor::kLabwc; }

std::string Comment(Compositor compositor, std::string_view words) {
  if (InXml(compositor)) return "<!-- " + std::string(words) + " -->";
  return "# " + std::string(words);
}

// Escapes quotes and backslashes for sway's double-quoted arguments: a"b becomes "a\"b".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The lines that tie the panel to the output, in the compositor's own syntax, each ended.
std::string SettingLines(Compositor compositor, const PanelName& panel, const std::string& output,
                         const std::string& indent) {
  // Every line returned ends in a newline, so the end comment always starts its own line. GNOME
  // and kUnknown have no file syntax and get an empty string.
  switch (compositor) {
    case Compositor::kSway:
      return "input " + Quoted(SwayIdentifier(panel)) + " map_to_output " + Quoted(output) + "\n";
    case Compositor::kWayfire:
      return "[input-device:" + panel.name + "]\noutput = " + output + "\n";
    case Compositor::kLabwc:
      return indent + "<touch deviceName=\"" + XmlText(panel.name) + "\" mapToOutput=\"" +
             XmlText(output) + "\" />\n";
    case Compositor::kKde:
      // KDE takes the ids in decimal in its group names: vendor 0x1a2b gives [6699].
      return "[Libinput][" + std::to_string(panel.vendorId) + "][" +
             std::to_string(panel.productId) + "][" + panel.name + "]\nOutputName=" + output + "\n";
    case Compositor::kGnome:
    case Compositor::kUnknown:
      break;
  }
  return {};
}

// The whole file a block makes where there was none.
std::string MadeFile(Compositor compositor, const std::string& setting) {
  // labwc's setting is wrapped in the root element, so a new file is one labwc can read.
  switch (compositor) {
    case Compositor::kSway:
      // sway reads the user's file instead of the system's: keep the system's in force.
      return "include /etc/sway/config\n" + setting;
    case Compositor::kLabwc:
      return "<labwc_config>\n" + setting + "</labwc_config>\n";
    default:
      return setting;
  }
}

// Example: in "ab\ncd", the position 4 gives 3, and position 0 gives 0.
size_t LineStart(const std::string& text, size_t at) {
  const size_t newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  return newline == std::string::npos ? 0 : newline + 1;
}

// The byte range FindBlock found, the flags from its begin comment and the output it names.
struct Block {
  size_t begin = 0;  // the first byte to take out
  size_t end = 0;    // one past the last
  bool fileMade = false;
  bool lineEnded = false;
  std::string output;
};

// Finds the first begin mark and the first end mark after it; with either missing there is no
// block, and the text is left as it is.
std::optional<Block> FindBlock(const std::string& text) {
  const size_t mark = text.find(kBegin);
  if (mark == std::string::npos) return std::nullopt;
  const size_t endMark = text.find(kEnd, mark);
  if (endMark == std::string::npos) return std::nullopt;
  Block block;
  const size_t lineStart = LineStart(text, mark);
  // The comment's opener on the mark's line becomes the start; a '#' or '<' on an earlier line is
  // ignored.
  const size_t opener = text.find_last_of("#<", mark);
  block.begin = opener != std::string::npos && opener >= lineStart ? opener : mark;
  const bool atLineStart =
      text.find_first_not_of(" \t", lineStart) == block.begin || block.begin == lineStart;
  // A block whose comment has only blanks before it takes the whole line, indentation included.
  if (atLineStart) block.begin = lineStart;
  const size_t headEnd = std::min(text.find('\n', mark), text.size());
  const std::string_view head(text.data() + mark, headEnd - mark);
  block.fileMade = head.find(kFileMade) != std::string_view::npos;
  block.lineEnded = head.find(kLineEnded) != std::string_view::npos;
  if (const size_t key = head.find(kOutputKey); key != std::string_view::npos) {
    std::string_view value = head.substr(key + kOutputKey.size());
    // Example: "output: HDMI-A-1 -->" yields "HDMI-A-1". In '#' comments the value runs to the
    // line's end.
    value = value.substr(0, value.find(" --"));  // an XML comment's close
    block.output = std::string(value);
  }
  // The end mark's comment, and its line's end when the block began a line.
  size_t close = endMark + kEnd.size();
  if (text.compare(close, 4, " -->") == 0) close += 4;
  // A block that started mid-line, like labwc's block inside a line, leaves the bytes after it on
  // that line.
  if (atLineStart && close < text.size() && text[close] == '\n') ++close;
  block.end = close;
  // Takes back the newline WithMapping added: "a" became "a\n" plus the block, and removal gives
  // "a" again.
  if (block.lineEnded && block.begin > 0 && text[block.begin - 1] == '\n') --block.begin;
  return block;
}

}  // namespace

std::string_view CompositorName(Compositor compositor) {
  switch (compositor) {
    case Compositor::kSway:
      return "sway";
    case Compositor::kWayfire:
      return "wayfire";
    case Compositor::kLabwc:
      return "labwc";
    case Compositor::kGnome:
      return "GNOME";
    case Compositor::kKde:
      return "KDE";
    case Compositor::kUnknown:
      break;
  }
  return "";
}

// Each ':'-separated entry of XDG_CURRENT_DESKTOP is compared exactly, case included, with the
// names above, and the first entry that matches decides: "ubuntu:GNOME" gives kGnome.
Compositor DetectCompositor(const std::function<std::string(const char*)>& env) {
  const std::string desktops = env("XDG_CURRENT_DESKTOP");
  size_t start = 0;
  // An empty variable yields one empty entry that matches no name, and the loop then stops.
  while (start <= desktops.size()) {
    const size_t end = desktops.find(':', start);
    const std::string one = desktops.substr(start, end - start);
    for (const Compositor c : {Compositor::kSway, Compositor::kWayfire, Compositor::kLabwc,
                               Compositor::kGnome, Compositor::kKde}) {
      if (one == CompositorName(c)) return c;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Socket and PID variables are tried only when no desktop name matched, in this order.
  if (!env("SWAYSOCK").empty()) return Compositor::kSway;
  if (!env("WAYFIRE_SOCKET").empty()) return Compositor::kWayfire;
  if (!env("LABWC_PID").empty()) return Compositor::kLabwc;
  return Compositor::kUnknown;
}

// Allows 1 to 64 letters, digits and "-_.:". Quotes, spaces and newlines are out, so a name cannot
// end a quoted value or a line in the text it is written into.
bool IsOutputName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
  });
}

// Spaces become underscores and the ids are decimal: vendor 0x1a2b, product 3 and "My Panel" give
// "6699:3:My_Panel".
std::string SwayIdentifier(const PanelName& panel) {
  std::string name = panel.name;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return std::to_string(panel.vendorId) + ":" + std::to_string(panel.productId) + ":" + name;
}

std::optional<std::filesystem::path> MappingFile(Compositor compositor,
                                                 const std::filesystem::path& configHome) {
  switch (compositor) {
    case Compositor::kSway:
      return configHome / "sway" / "config";
    case Compositor::kWayfire:
      return configHome / "wayfire.ini";
    case Compositor::kLabwc:
      return configHome / "labwc" / "rc.xml";
    case Compositor::kKde:
      return configHome / "kcminputrc";
    case Compositor::kGnome:
    case Compositor::kUnknown:
      break;
  }
  return std::nullopt;
}

// nullopt text means no file exists; any block already there is first removed, so a second mapping
// replaces the first rather than adding to it.
std::string WithMapping(Compositor compositor, const std::optional<std::string>& text,
                        const PanelName& panel, const std::string& output) {
  std::optional<std::string> original = text;
  if (original) original = WithoutMapping(*original);
  // The flags come before the output, which runs to the end of the mark.
  const auto head = [&output](std::string_view flags) {
    return std::string(kBegin) + std::string(kBeginTail) + std::string(flags) + " " +
           std::string(kOutputKey) + output;
  };
  if (!original) {
    return Comment(compositor, head(kFileMade)) + "\n" +
           MadeFile(compositor, SettingLines(compositor, panel, output, "  ")) +
           Comment(compositor, kEnd) + "\n";
  }
  std::string result = *original;
  if (InXml(compositor)) {
    const size_t close = result.rfind("</labwc_config>");
    if (close == std::string::npos) {
      // Not a file labwc reads as its config: the block is added after it, where it is seen.
      return result + "\n" + Comment(compositor, head(kLineEnded)) + "\n" +
             SettingLines(compositor, panel, output, "") + Comment(compositor, kEnd) + "\n";
    }
    const size_t lineStart = LineStart(result, close);
    // The block gets its own lines only when the closing tag stands alone after blanks; its indent
    // is then that tag's indent plus two spaces.
    const bool ownLine = result.find_first_not_of(" \t", lineStart) == close;
    const std::string indent = ownLine ? result.substr(lineStart, close - lineStart) + "  " : "";
    const std::string block =
        (ownLine ? indent : "") + Comment(compositor, head({})) + (ownLine ? "\n" : "") +
        SettingLines(compositor, panel, output, indent) + (ownLine ? indent : "") +
        Comment(compositor, kEnd) + (ownLine ? "\n" : "");
    // Inserted before the last closing tag, so the setting lies inside labwc_config.
    result.insert(ownLine ? lineStart : close, block);
    return result;
  }
  // Text not ending in a newline gets one, and kLineEnded records it; empty text needs none.
  const bool endLine = !result.empty() && result.back() != '\n';
  if (endLine) result += '\n';
  return result + Comment(compositor, head(endLine ? kLineEnded : std::string_view())) + "\n" +
         SettingLines(compositor, panel, output, "") + Comment(compositor, kEnd) + "\n";
}

std::optional<std::string> WithoutMapping(const std::string& text) {
  const std::optional<Block> block = FindBlock(text);
  if (!block) return text;
  std::string rest = text.substr(0, block->begin) + text.substr(block->end);
  // nullopt tells the caller to delete the file: it was made only for the block, and nothing else
  // remains.
  if (block->fileMade && rest.empty()) return std::nullopt;
  return rest;
}

std::optional<std::string> MappedOutput(const std::string& text) {
  const std::optional<Block> block = FindBlock(text);
  if (!block) return std::nullopt;
  return block->output;
}

std::string OutputUdevRule(uint16_t vendorId, uint16_t productId, const std::string& output) {
  char ids[64];
  std::snprintf(ids, sizeof ids, "ATTRS{id/vendor}==\"%04x\", ATTRS{id/product}==\"%04x\"",
                vendorId, productId);
  // The output goes in unquoted and unescaped; callers here check it with IsOutputName first.
  return "# The output the touch panel is tied to, for Wayland compositors that read it from "
         "udev; written by touch-utility.\n"
         "ACTION==\"add|change\", SUBSYSTEM==\"input\", KERNEL==\"event*\", "
         "ENV{ID_INPUT_TOUCHSCREEN}==\"1\", " +
         std::string(ids) + ", ENV{WL_OUTPUT}=\"" + output + "\"\n";
}

// The command that makes the running compositor take the mapping at once. The empty command for
// the rest means they have no such way.
std::vector<std::string> ApplyNowCommand(Compositor compositor, const PanelName& panel,
                                         const std::string& output) {
  switch (compositor) {
    case Compositor::kSway:
      return {"swaymsg", "input", SwayIdentifier(panel), "map_to_output", output};
    case Compositor::kLabwc:
      // labwc rereads its whole config, so the output is not passed.
      return {"labwc", "--reconfigure"};
    default:
      return {};
  }
}

}  // namespace touch
