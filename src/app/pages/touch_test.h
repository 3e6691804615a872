// The touch test without Qt: where the targets and the line are, what each touch did, and the
// verdict against the thresholds. Positions are in the test window's pixels; errors are in
// millimetres through the screen's physical size.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace touch {

struct TouchPoint {
  double x = 0;
  double y = 0;
};

// The window's size in pixels and the screen's physical size it spans.
struct TouchScreenSize {
  int widthPx = 0;
  int heightPx = 0;
  double widthMm = 0;
  double heightMm = 0;
};

struct TouchThresholds {
  double maxErrorMm = 2.0;   // each target touch within this distance
  double corridorMm = 5.0;   // the line's corridor: this far either side
  int expectedContacts = 1;  // the largest number of contacts seen must reach this
};

struct TargetResult {
  TouchPoint target;                  // pixels
  std::optional<TouchPoint> touched;  // where the touch landed; nullopt while not reached
  double errorMm = 0;
};

struct LineResult {
  TouchPoint from;  // pixels, one edge to the other
  TouchPoint to;
  bool done = false;        // a contact went from edge to edge
  double largestOffMm = 0;  // the farthest the stroke left the line
  bool inCorridor = false;  // the whole stroke stayed within the corridor
};

// One contact's trail; mouse input is kept apart, never counted as touch.
struct Trail {
  int id = 0;
  bool touch = true;
  int colour = 0;       // index into the window's palette, one per contact in order of arrival
  bool target = false;  // its press was taken as a target touch
  std::vector<TouchPoint> points;
};

struct TouchVerdict {
  bool complete = false;  // every target and the line are done
  bool pass = false;
  std::vector<std::string> reasons;  // why it failed, one sentence each (empty on a pass)
};

class TouchTest {
 public:
  TouchTest(TouchScreenSize size, TouchThresholds thresholds);

  // touch: false for mouse input (shown but marked not touch, never counted).
  void Press(int id, TouchPoint at, bool touch);
  void Move(int id, TouchPoint at, bool touch);
  void Release(int id, TouchPoint at, bool touch);

  [[nodiscard]] int currentContacts() const { return static_cast<int>(active_.size()); }
  [[nodiscard]] int largestContacts() const { return largest_; }
  [[nodiscard]] const std::vector<Trail>& trails() const { return trails_; }
  [[nodiscard]] const std::vector<TargetResult>& targets() const { return targets_; }
  [[nodiscard]] const LineResult& line() const { return line_; }
  // The target to touch next; nullopt once all are reached (then the line is next).
  [[nodiscard]] std::optional<size_t> nextTarget() const;
  [[nodiscard]] bool mouseSeen() const { return mouseSeen_; }
  // Whether any contact came from the panel (mouse input is not one).
  [[nodiscard]] bool touchSeen() const;
  [[nodiscard]] const TouchScreenSize& size() const { return size_; }
  [[nodiscard]] const TouchThresholds& thresholds() const { return thresholds_; }

  [[nodiscard]] TouchVerdict Verdict() const;
  // The record --report writes: thresholds, screen, targets with errors, the line, the
  // contact counts and the verdict, as one JSON object.
  [[nodiscard]] std::string ReportJson(const std::string& screenName) const;

  // The distance between two window points in millimetres.
  [[nodiscard]] double DistanceMm(TouchPoint a, TouchPoint b) const;

 private:
  void LineStroke(const Trail& trail);

  TouchScreenSize size_;
  TouchThresholds thresholds_;
  std::vector<TargetResult> targets_;
  LineResult line_;
  std::vector<Trail> trails_;
  std::map<int, size_t> active_;  // contact id -> its trail
  int largest_ = 0;
  int nextColour_ = 0;
  bool mouseSeen_ = false;
};

}  // namespace touch
