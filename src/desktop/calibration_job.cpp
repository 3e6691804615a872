/*
 * Carries a calibration from the measured touches to the system. CheckCalibration fits the touches
 * against the matrix in force, which CalibrationInForce reads back from the udev rule.
 * PutCalibration writes a matrix that passed as that rule, then hands it to the live session.
 * RemoveCalibration deletes the rule and hands the identity to the session. Apply chooses the live
 * route from the session: the handed-in X11 calibrator when not under Wayland, swaymsg under sway,
 * and none elsewhere. The rule's path is always systemRoot joined to kCalibrationRuleFile.
 */
#include "desktop/calibration_job.h"

#include <charconv>
#include <system_error>

#include "common/file_io.h"

namespace touch {
namespace {

// The text searched for in the rule; the six numbers are read straight after it, up to the closing
// quote.
constexpr const char* kMatrixKey = "LIBINPUT_CALIBRATION_MATRIX}=\"";

std::filesystem::path RuleFile(const std::string& systemRoot) {
  return systemRoot + kCalibrationRuleFile;
}

// The six numbers after the key, nullopt when they are not there.
std::optional<Matrix3> RuleMatrix(const std::string& text) {
  const size_t key = text.find(kMatrixKey);
  if (key == std::string::npos) return std::nullopt;
  // Only the first place the key occurs is read; parsing starts just past the key.
  const char* at = text.data() + key + std::char_traits<char>::length(kMatrixKey);
  const char* end = text.data() + text.size();
  Matrix3 m = kIdentity;
  // Spaces may come before each number. from_chars fills the first six entries, and the rest keep
  // kIdentity's values.
  for (size_t i = 0; i < 6; ++i) {
    while (at < end && *at == ' ') ++at;
    const auto [next, ec] = std::from_chars(at, end, m[i]);
    if (ec != std::errc()) return std::nullopt;
    at = next;
  }
  // The sixth number must be followed at once by the quote. `1 0 0 0 1 0"` parses, but a seventh
  // number, a trailing space or text cut off there gives nullopt.
  if (at == end || *at != '"') return std::nullopt;
  return m;
}

// Applies the matrix where the session takes it at once.
AppliedNow Apply(const Matrix3& matrix, const PanelName& panel, const CalibrationSession& session) {
  // Outside Wayland only the handed-in calibrator can apply the matrix; without one it waits for
  // the next plug-in.
  if (!session.desktop.wayland) {
    if (!session.onX11) return AppliedNow::kNo;
    const Result<int> set = session.onX11(panel.name, matrix, session.desktop.display);
    // A call that succeeds but sets zero devices also counts as not applied.
    return set && *set > 0 ? AppliedNow::kX11 : AppliedNow::kNo;
  }
  if (session.compositor != Compositor::kSway || !session.run) return AppliedNow::kNo;
  std::vector<std::string> argv{"swaymsg", "input", SwayIdentifier(panel), "calibration_matrix"};
  const std::string text = MatrixText(matrix);
  // Splits MatrixText at single spaces so that each number becomes its own argv entry: "1 0 0 0 1
  // 0" adds six arguments after calibration_matrix.
  for (size_t from = 0; from < text.size();) {
    const size_t blank = std::min(text.find(' ', from), text.size());
    argv.push_back(text.substr(from, blank - from));
    from = blank + 1;
  }
  return session.run(argv) ? AppliedNow::kSway : AppliedNow::kNo;
}

}  // namespace

Result<Matrix3> CalibrationInForce(const std::string& systemRoot) {
  const std::filesystem::path file = RuleFile(systemRoot);
  std::error_code ec;
  // With symlink_status, a dangling symlink counts as a rule that exists, and the read below then
  // fails as kFile.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return kIdentity;
  std::vector<uint8_t> bytes;
  // At most the first 64 KiB (65536 bytes) are read; a non-empty return from ReadFileHead is
  // treated as failure.
  if (!ReadFileHead(file.string(), size_t{64} << 10, &bytes).empty()) {
    return Error{.kind = ErrorKind::kFile, .message = {}, .path = file.string()};
  }
  const std::optional<Matrix3> matrix = RuleMatrix(std::string(bytes.begin(), bytes.end()));
  if (!matrix) return Error{.kind = ErrorKind::kBadInput, .message = {}, .path = file.string()};
  return *matrix;
}

Result<CalibrationCheck> CheckCalibration(const CalibrationTouches& touches,
                                          const Matrix3& current) {
  // The touches arrive turned by the output's orientation; the fit takes the whole chain
  // and the orientation is taken off again, as libinput applies the matrix before it.
  const Matrix3 seen = Multiply(touches.orientation, current);
  const Result<Matrix3> fitted = FitCalibration(touches.fit, seen);
  if (!fitted) return fitted.error();
  const std::optional<Matrix3> turnBack = InverseAffine(touches.orientation);
  // An orientation with no inverse cannot be taken off again.
  if (!turnBack) return Error{.kind = ErrorKind::kBadInput, .message = {}};
  CalibrationCheck check;
  check.matrix = Multiply(*turnBack, *fitted);
  // The miss is measured with the fitted matrix in the orientated frame the touches came in,
  // before the orientation is taken off.
  check.missMm =
      CalibrationMissMm(*fitted, seen, touches.verify, touches.widthMm, touches.heightMm);
  return check;
}

Result<AppliedNow> PutCalibration(const CalibrationCheck& check, const PanelName& panel,
                                  const CalibrationSession& session) {
  // The check comes first, so a failing calibration leaves the rule file untouched.
  if (!check.passed()) return Error{.kind = ErrorKind::kMismatch, .message = {}};
  const std::string rule = CalibrationUdevRule(panel.vendorId, panel.productId, check.matrix);
  if (const Status written = InstallUdevRule(rule, RuleFile(session.systemRoot), session.asRoot);
      !written) {
    return written.error();
  }
  // The rule is already written, so a session that takes nothing at once returns kNo, not an
  // error.
  return Apply(check.matrix, panel, session);
}

Result<bool> RemoveCalibration(const PanelName& panel, const CalibrationSession& session) {
  std::error_code ec;
  const std::filesystem::path file = RuleFile(session.systemRoot);
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return false;
  // An empty rule text makes InstallUdevRule take the file out, through asRoot.
  if (const Status removed = InstallUdevRule({}, file, session.asRoot); !removed) {
    return removed.error();
  }
  (void)Apply(kIdentity, panel, session);
  return true;
}

}  // namespace touch
