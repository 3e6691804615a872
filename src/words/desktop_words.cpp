/*
 * Turns a desktop-part Error into one sentence by looking its detail up in kDesktopWords. A row
 * carries either a complete fixed sentence, fixed text around the name that Named picks, or a
 * function that builds the sentence from more of the error's fields. Details missing from the
 * table give "", which FactsText takes as the cue to ask the next part.
 */
#include "words/desktop_words.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace touch {
namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  // The separator goes in only once text is non-empty: {"a", "b"} gives "a, b".
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// What the sentence names: the subject, else the path, else the names there were.
std::string Named(const Error& error) {
  if (!error.subject.empty()) return error.subject;
  // The order is subject, then path, then the joined names; when all of them are empty the result
  // is "".
  return error.path.empty() ? Joined(error.names) : error.path;
}

// The names' nth, "" when there are fewer.
std::string Nth(const Error& error, size_t n) {
  // The bounds check makes a short names list give "" rather than indexing past its end.
  return n < error.names.size() ? error.names[n] : std::string();
}

std::string NoXDisplay(const Error& e) {
  // An empty subject is worded as DISPLAY being unset.
  return "The X display " + (e.subject.empty() ? "(none: DISPLAY is unset)" : e.subject) +
         " cannot be opened.";
}

std::string InputNode(const Error& e) {
  // The OS error number is turned into its strerror text, and only kNoPermission gets the hint
  // about access rights.
  std::string text = e.subject + ": " + std::strerror(e.osError);
  if (e.kind != ErrorKind::kNoPermission) return text;
  return text +
         " (the axes need read access to the event node: run as root or join the input group)";
}

std::string DesktopOwnMapping(const Error& e) {
  return "This Wayland desktop (" + (e.subject.empty() ? std::string("unnamed") : e.subject) +
         ") keeps its own mapping of touchscreens to outputs: map \"" + Nth(e, 0) + "\" to " +
         Nth(e, 1) + " in its settings.";
}

std::string XRefusedProperty(const Error& e) {
  return "The X server refused the property for \"" + e.subject + "\" (X error " +
         std::to_string(e.result) + ").";
}

std::string NoSuchOutput(const Error& e) {
  const std::string names = Joined(e.names);
  return "There is no output " + e.subject +
         " showing a picture; the outputs are: " + (names.empty() ? "none" : names) + ".";
}

// One detail's sentence: a fixed text before and after the subject (or the path), or a
// function of the facts where more of them are said.
struct DesktopWords {
  // DesktopText scans the table in order, and the first row with a matching detail wins, so a
  // later duplicate row would never be used.
  ErrorDetail detail;
  std::string_view before;
  std::string_view after;
  // When this is set, before and after are ignored and the function builds the whole sentence.
  std::string (*made)(const Error&) = nullptr;
};

constexpr DesktopWords kDesktopWords[] = {
    {ErrorDetail::kNoPanelInput,
     "No touchscreen input device found: plug the panel in (touchctl input lists what is "
     "found).",
     ""},
    {ErrorDetail::kNotPanelInput, "",
     " is not one of the panel's input devices; touchctl input lists them."},
    {ErrorDetail::kSeveralPanels, "More than one touchscreen is attached (",
     "): choose the panel with --device NODE."},
    {ErrorDetail::kDesktopOwnMapping, "", "", DesktopOwnMapping},
    {ErrorDetail::kInputNode, "", "", InputNode},
    {ErrorDetail::kBadRotation, "A rotation of ",
     " degrees cannot be mapped: give 0, 90, 180 or 270."},
    {ErrorDetail::kOutputEmpty, "The output ", " shows nothing (it is off or has no size)."},
    {ErrorDetail::kOutputOutside, "The output ",
     " reaches outside the desktop; its layout is not settled yet."},
    {ErrorDetail::kNoXDisplay, "", "", NoXDisplay},
    {ErrorDetail::kNoXInput2, "The X server has no XInput2: the panel cannot be mapped.", ""},
    {ErrorDetail::kNoRandR, "The X server has no RandR: its outputs are unknown.", ""},
    {ErrorDetail::kNoOutputs, "The X server lists no outputs.", ""},
    {ErrorDetail::kNoSuchOutput, "", "", NoSuchOutput},
    {ErrorDetail::kNoXPointer, "The X server has no pointer device called \"",
     "\" (it adds the panel a moment after it is plugged in)."},
    {ErrorDetail::kNoXMatrix, "The device \"", "\" holds no matrix."},
    {ErrorDetail::kXRefusedProperty, "", "", XRefusedProperty},
    {ErrorDetail::kHelperNotStarted, "The X11 mapping helper ",
     " cannot be started: reinstall the window's package."},
    {ErrorDetail::kHelperUnreadable, "The X11 mapping helper ",
     " answered nothing readable: reinstall the window's package."},
};

}  // namespace

std::string DesktopText(const Error& error) {
  for (const DesktopWords& words : kDesktopWords) {
    if (words.detail != error.detail) continue;
    if (words.made != nullptr) return words.made(error);
    // An empty after marks a complete sentence, and before is returned without any name. A row
    // whose only text comes after the name, such as kNotPanelInput, still goes on to insert the
    // name.
    if (words.after.empty()) return std::string(words.before);
    return std::string(words.before) + Named(error) + std::string(words.after);
  }
  return {};
}

}  // namespace touch
