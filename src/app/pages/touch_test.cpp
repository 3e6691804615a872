/*
 * Records a touch test as pointer events arrive and judges it against the thresholds. The
 * constructor places five targets and a corner-to-corner line in window pixels. Press, Move and
 * Release build one Trail per contact, and active_ maps each touch id that is down to its trail's
 * index. While targets remain, each press made with only one finger down fills the next target in
 * order; once all are touched, each released touch stroke that was not a target press is measured
 * against the line. Verdict and ReportJson only read this state, turning it into reasons and a
 * JSON record.
 */
#include "app/pages/touch_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

namespace touch {
namespace {

// The targets sit this far in from the edges, as a share of the width and height.
constexpr double kTargetInset = 0.08;

// One decimal and the unit, so 2.36 gives "2.4 mm"; used for every distance in the verdict's
// reasons.
std::string Mm(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", value);
  return text;
}

}  // namespace

TouchTest::TouchTest(TouchScreenSize size, TouchThresholds thresholds)
    : size_(size), thresholds_(thresholds) {
  const double w = size.widthPx;
  const double h = size.heightPx;
  // Insets from each edge: on a 1000 x 800 window l is 80 and t is 64, so the first target sits at
  // (80, 64) and the centre at (500, 400).
  const double l = w * kTargetInset;
  const double t = h * kTargetInset;
  // The order is the order nextTarget hands targets out and must match kNames in Verdict:
  // top-left, top-right, bottom-right, bottom-left, centre.
  for (const TouchPoint p : {TouchPoint{l, t}, TouchPoint{w - l, t}, TouchPoint{w - l, h - t},
                             TouchPoint{l, h - t}, TouchPoint{w / 2, h / 2}}) {
    TargetResult r;
    r.target = p;
    targets_.push_back(r);
  }
  // Corner to corner: both axes change along it, and it reaches every edge region.
  line_.from = {0, 0};
  line_.to = {w, h};
}

double TouchTest::DistanceMm(TouchPoint a, TouchPoint b) const {
  // Each axis has its own millimetres-per-pixel scale, so x and y may differ; a zero pixel size
  // gives scale 0 instead of a division by zero. Example: 300 mm over 1000 px is 0.3 mm/px, so a
  // 10 px horizontal miss is 3.0 mm.
  const double sx = size_.widthPx > 0 ? size_.widthMm / size_.widthPx : 0;
  const double sy = size_.heightPx > 0 ? size_.heightMm / size_.heightPx : 0;
  return std::hypot((a.x - b.x) * sx, (a.y - b.y) * sy);
}

bool TouchTest::touchSeen() const {
  return std::any_of(trails_.begin(), trails_.end(), [](const Trail& t) { return t.touch; });
}

std::optional<size_t> TouchTest::nextTarget() const {
  for (size_t i = 0; i < targets_.size(); ++i) {
    if (!targets_[i].touched) return i;
  }
  return std::nullopt;
}

void TouchTest::Press(int id, TouchPoint at, bool touch) {
  // Mouse presses start their own trail with colour -1 and get no active_ entry, so they never
  // change the contact counts, the targets or the line.
  if (!touch) {
    mouseSeen_ = true;
    Trail trail;
    trail.id = id;
    trail.touch = false;
    trail.colour = -1;
    trail.points = {at};
    trails_.push_back(std::move(trail));
    return;
  }
  if (active_.contains(id)) Release(id, at, true);  // a press without its release: end it
  Trail trail;
  trail.id = id;
  trail.colour = nextColour_++;
  trail.points = {at};
  trails_.push_back(std::move(trail));
  // An index rather than a reference, because later push_backs may reallocate trails_.
  active_[id] = trails_.size() - 1;
  // Counted with this contact already added, so a second finger down while the first is held makes
  // largest_ 2.
  largest_ = std::max(largest_, currentContacts());
  // A target takes a lone finger's press; fingers added for the contact count do not count.
  const auto next = nextTarget();
  if (next && currentContacts() == 1) {
    TargetResult& r = targets_[*next];
    // The press point alone is scored; where the finger moves afterwards does not change the
    // error.
    r.touched = at;
    r.errorMm = DistanceMm(at, r.target);
    trails_.back().target = true;
  }
}

void TouchTest::Move(int id, TouchPoint at, bool touch) {
  if (!touch) {
    // A mouse move ignores id and extends only the latest trail, and only when that trail is mouse
    // input.
    if (!trails_.empty() && !trails_.back().touch) trails_.back().points.push_back(at);
    return;
  }
  const auto it = active_.find(id);
  // Moves of ids that are not down, or were already released, are dropped.
  if (it == active_.end()) return;
  trails_[it->second].points.push_back(at);
}

void TouchTest::Release(int id, TouchPoint at, bool touch) {
  if (!touch) {
    Move(id, at, false);
    return;
  }
  const auto it = active_.find(id);
  if (it == active_.end()) return;
  // The release point is the trail's last point, so it counts in the line measurement below.
  Trail& trail = trails_[it->second];
  trail.points.push_back(at);
  active_.erase(it);
  // Once the targets are done, every other stroke is an attempt at the line; the last counts.
  if (!nextTarget() && !trail.target) LineStroke(trail);
}

// Projects each point onto the line in millimetres: along is the share of the way from start to
// end (0 at from, 1 at to), and the cross product over length is the sideways distance. lowest
// starts at 1 and highest at 0 so any point moves them; since only min and max are kept, a stroke
// drawn from to back to from counts too.
void TouchTest::LineStroke(const Trail& trail) {
  const double sx = size_.widthPx > 0 ? size_.widthMm / size_.widthPx : 0;
  const double sy = size_.heightPx > 0 ? size_.heightMm / size_.heightPx : 0;
  // The line in millimetres, from its start: direction and length.
  const double dx = (line_.to.x - line_.from.x) * sx;
  const double dy = (line_.to.y - line_.from.y) * sy;
  const double length = std::hypot(dx, dy);
  if (length <= 0) return;
  double lowest = 1;
  double highest = 0;
  double off = 0;
  for (const TouchPoint& p : trail.points) {
    const double px = (p.x - line_.from.x) * sx;
    const double py = (p.y - line_.from.y) * sy;
    const double along = (px * dx + py * dy) / (length * length);
    lowest = std::min(lowest, along);
    highest = std::max(highest, along);
    off = std::max(off, std::abs(px * dy - py * dx) / length);
  }
  // Edge to edge: the stroke starts and ends within a corridor's width of the line's ends.
  const double reach = thresholds_.corridorMm / length;
  // Every qualifying stroke overwrites all three results, so a later poor stroke undoes an earlier
  // good one.
  line_.done = lowest <= reach && highest >= 1 - reach;
  line_.largestOffMm = off;
  line_.inCorridor = off <= thresholds_.corridorMm;
}

TouchVerdict TouchTest::Verdict() const {
  TouchVerdict v;
  // complete tracks progress only; pass below also needs the errors, the corridor and the contact
  // count within the thresholds.
  v.complete = !nextTarget() && line_.done;
  static const char* const kNames[] = {"top-left", "top-right", "bottom-right", "bottom-left",
                                       "centre"};
  for (size_t i = 0; i < targets_.size(); ++i) {
    const TargetResult& r = targets_[i];
    if (!r.touched) {
      v.reasons.push_back(std::string("The ") + kNames[i] + " target was not touched.");
    } else if (r.errorMm > thresholds_.maxErrorMm) {
      v.reasons.push_back(std::string("The ") + kNames[i] + " target was missed by " +
                          Mm(r.errorMm) + " (at most " + Mm(thresholds_.maxErrorMm) + ").");
    }
  }
  if (!line_.done) {
    v.reasons.push_back("The line was not followed from edge to edge.");
  } else if (!line_.inCorridor) {
    v.reasons.push_back("The line's stroke left its corridor by up to " + Mm(line_.largestOffMm) +
                        " (at most " + Mm(thresholds_.corridorMm) + ").");
  }
  if (largest_ < thresholds_.expectedContacts) {
    v.reasons.push_back("At most " + std::to_string(largest_) + " contacts were seen at once (" +
                        std::to_string(thresholds_.expectedContacts) + " expected).");
  }
  // Mouse input never counts: a report that saw nothing else says so first, as the reason the
  // rest failed is then that the panel's touches never reached the window.
  if (mouseSeen_ && !touchSeen()) {
    // Put first, ahead of the target, line and contact reasons.
    v.reasons.insert(v.reasons.begin(),
                     "Only mouse input was seen: no touch from the panel reached the test.");
  }
  v.pass = v.reasons.empty();
  return v;
}

std::string TouchTest::ReportJson(const std::string& screenName) const {
  using Json = nlohmann::ordered_json;
  const TouchVerdict v = Verdict();
  Json targets = Json::array();
  for (const TargetResult& r : targets_) {
    Json t{{"x", r.target.x}, {"y", r.target.y}, {"touched", r.touched.has_value()}};
    // touch_x, touch_y and error_mm appear only for touched targets.
    if (r.touched) {
      t["touch_x"] = r.touched->x;
      t["touch_y"] = r.touched->y;
      t["error_mm"] = r.errorMm;
    }
    targets.push_back(std::move(t));
  }
  const Json report{
      {"verdict", v.pass ? "PASS" : "FAIL"},
      {"complete", v.complete},
      {"reasons", v.reasons},
      {"screen",
       {{"name", screenName},
        {"width_px", size_.widthPx},
        {"height_px", size_.heightPx},
        {"width_mm", size_.widthMm},
        {"height_mm", size_.heightMm}}},
      {"thresholds",
       {{"max_error_mm", thresholds_.maxErrorMm},
        {"corridor_mm", thresholds_.corridorMm},
        {"expected_contacts", thresholds_.expectedContacts}}},
      {"targets", std::move(targets)},
      {"line",
       {{"done", line_.done},
        {"in_corridor", line_.inCorridor},
        {"largest_off_mm", line_.largestOffMm}}},
      {"largest_contacts", largest_},
      {"mouse_seen", mouseSeen_},
      {"touch_seen", touchSeen()},
  };
  // Two-space indentation, ended by a newline.
  return report.dump(2) + "\n";
}

}  // namespace touch
