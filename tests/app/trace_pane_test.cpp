// The protocol trace: off until asked for, then every report of the link, byte for byte as the
// simulated controller saw it, on stderr and in the bounded log pane, which "Save log..." keeps.
#include "app/trace_pane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <fstream>
#include <sstream>

#include "device/controller.h"
#include "device/recording.h"
#include "device/trace.h"
#include "form_rig.h"
#include "support/temp_dir.h"

namespace touch::test {
namespace {

// Rebuilds the expected trace text from the simulator's transcript: each entry goes through
// FormatTraceLine, as kOut when it went out and kIn otherwise, and entries are joined by newlines
// with none after the last, to match the pane's plain text.
std::string Transcript(const sim::SimulatedController& controller) {
  std::string lines;
  for (const sim::TranscriptEntry& entry : controller.transcript) {
    if (!lines.empty()) lines += "\n";
    lines += FormatTraceLine(entry.out ? ReportDirection::kOut : ReportDirection::kIn,
                             entry.bytes.data(), entry.bytes.size());
  }
  return lines;
}

std::string FileText(const std::string& path) {
  // Opened in binary so the saved log's line endings are compared exactly as written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProtocolTrace, TheCheckBoxSendsEveryReportToThePaneAndStderr) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  auto* pane = form.Find<QPlainTextEdit>("MemoTrace");
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isReadOnly());
  // A positive block count caps how many lines the pane keeps.
  EXPECT_GT(pane->maximumBlockCount(), 0) << "a long session must not grow the pane for ever";
  EXPECT_FALSE(form.traceOn());

  // The read button starts disabled; enabling it directly lets the click reach the controller
  // without a link step.
  form.Find<QAbstractButton>("ButRead")->setEnabled(true);
  form.Find<QAbstractButton>("ButRead")->click();
  ASSERT_FALSE(rig.controller.transcript.empty());
  EXPECT_TRUE(pane->toPlainText().isEmpty()) << "the trace is off until it is checked";

  // Clearing the transcript first makes Transcript() cover only the traced read, so pane and
  // stderr are compared against that read alone.
  rig.controller.ClearTranscript();
  form.Find<QCheckBox>("CheckBoxTrace")->click();
  EXPECT_TRUE(form.traceOn());
  // Capture starts before the click so every trace line written during the read is caught; stderr
  // ends with a newline after its last line, hence the added "\n" below.
  testing::internal::CaptureStderr();
  form.Find<QAbstractButton>("ButRead")->click();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(rig.controller.transcript.empty());
  EXPECT_EQ(pane->toPlainText().toStdString(), Transcript(rig.controller));
  EXPECT_EQ(err, Transcript(rig.controller) + "\n");

  // Unchecking turns the trace off again, so a further read must leave the pane text exactly as it
  // was.
  form.Find<QCheckBox>("CheckBoxTrace")->click();
  const QString before = pane->toPlainText();
  form.Find<QAbstractButton>("ButRead")->click();
  EXPECT_EQ(pane->toPlainText(), before);
}

TEST(ProtocolTrace, SaveLogWritesThePaneAndSaysWhyItCouldNot) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  // SetTrace turns the trace on without going through the check box.
  form.SetTrace(true);
  // The trace's stderr copy is captured and discarded; only the pane's text matters here.
  testing::internal::CaptureStderr();
  form.Find<QAbstractButton>("ButRead")->setEnabled(true);
  form.Find<QAbstractButton>("ButRead")->click();
  (void)testing::internal::GetCapturedStderr();
  const std::string text = form.Find<QPlainTextEdit>("MemoTrace")->toPlainText().toStdString();
  ASSERT_FALSE(text.empty());

  const std::string path = QDir(rig.dir.path()).filePath("session.log").toStdString();
  // nextSave is the path the save dialog hands back on the next click.
  rig.nextSave = path;
  form.Find<QAbstractButton>("ButSaveLog")->click();
  // The file holds the pane text plus one final newline, and a successful save shows no message.
  EXPECT_EQ(FileText(path), text + "\n");
  EXPECT_TRUE(rig.messages.empty());

  // Cancelled: nothing written, nothing said.
  const std::string cancelledPath = QDir(rig.dir.path()).filePath("other.log").toStdString();
  // An empty optional makes the dialog report a cancel; saveDialogs confirms the dialog was still
  // shown a second time.
  rig.nextSave = std::nullopt;
  form.Find<QAbstractButton>("ButSaveLog")->click();
  EXPECT_EQ(rig.saveDialogs, 2);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(cancelledPath)));
  EXPECT_TRUE(rig.messages.empty());

  // A file inside a missing folder cannot be created, so the single message must name both the
  // path and the system's error text.
  const std::string unwritable =
      QDir(rig.dir.path()).filePath("no-such-folder/session.log").toStdString();
  rig.nextSave = unwritable;
  form.Find<QAbstractButton>("ButSaveLog")->click();
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_NE(rig.messages[0].find(unwritable), std::string::npos) << rig.messages[0];
  EXPECT_NE(rig.messages[0].find("No such file or directory"), std::string::npos)
      << rig.messages[0];
}

// The simulator of a long window session keeps only its latest reports (or none).
TEST(ProtocolTrace, TheSimulatorsTranscriptCanBeCapped) {
  // Each call builds a fresh rig, sets transcriptLimit only when a limit is given, performs one
  // read and returns the transcript.
  auto read = [](std::optional<size_t> limit) {
    FormRig rig(UserType(5829));
    if (limit) rig.controller.transcriptLimit = *limit;
    rig.form->Find<QAbstractButton>("ButRead")->setEnabled(true);
    rig.form->Find<QAbstractButton>("ButRead")->click();
    return rig.controller.transcript;
  };
  const std::vector<sim::TranscriptEntry> all = read(std::nullopt);
  // More than three entries are needed so a cap of three has something to drop.
  ASSERT_GT(all.size(), 3u);
  EXPECT_TRUE(read(0).empty());
  const std::vector<sim::TranscriptEntry> last = read(3);
  ASSERT_EQ(last.size(), 3u);
  // The capped transcript must equal the last three uncapped entries, in order, with the same
  // bytes and direction.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(last[i].bytes, all[all.size() - 3 + i].bytes);
    EXPECT_EQ(last[i].out, all[all.size() - 3 + i].out);
  }
}

// "Record session..." in the pane's context menu records what the window does until "Stop
// recording", into the file the save dialog named, and says where it went.
TEST(ProtocolTrace, RecordSessionRecordsUntilStopped) {
  TempDir dir;
  const std::string file = dir / "window.json";
  auto simulator = std::make_unique<sim::SimulatedController>();
  // The recorder takes the simulator by move; its string is the program name stored in the
  // recording and checked after loading.
  RecordingTransport recorder(std::move(simulator), "touch-utility test");
  DeviceLink link(recorder);
  QPlainTextEdit pane;
  QCheckBox check;
  std::vector<std::string> messages;
  int asked = 0;
  // The save hook always cancels; the record hook counts how often it is asked and returns the
  // temporary file.
  TracePane trace(
      &pane, &check, link,
      TracePane::Hooks{.pickSaveFile = [] { return std::nullopt; },
                       .showMessage = [&](std::string_view text) { messages.emplace_back(text); },
                       .pickRecordFile = [&]() -> std::optional<std::string> {
                         ++asked;
                         return file;
                       }},
      &recorder);
  EXPECT_EQ(pane.contextMenuPolicy(), Qt::CustomContextMenu);

  // The first toggle asks for a file once and starts recording.
  trace.ToggleRecording();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(trace.recording());
  {
    // The bracket holds the link open for this scope; the read must return 0.
    LinkBracket bracket(link);
    ASSERT_TRUE(bracket.ok());
    uint8_t bytes[8];
    ASSERT_EQ(Controller(link.bridge()).ReadMemory(0x7000, 8, bytes), 0);
  }
  // The second toggle stops without asking again and reports, once, where the recording went.
  trace.ToggleRecording();
  EXPECT_FALSE(trace.recording());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(file), std::string::npos) << messages[0];

  const Result<Recording> recording = LoadRecording(file);
  ASSERT_TRUE(recording.ok()) << recording.message();
  EXPECT_EQ(recording->program, "touch-utility test");
  size_t reports = 0;
  // Only out and in steps are counted; steps of any other kind are skipped.
  for (const RecordedStep& step : recording->steps) {
    reports += step.kind == StepKind::kOut || step.kind == StepKind::kIn ? 1 : 0;
  }
  EXPECT_EQ(reports, 3u);  // Set Pointer, the read request and its reply
}

}  // namespace
}  // namespace touch::test
