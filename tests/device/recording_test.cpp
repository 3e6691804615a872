// Recording a session over the simulated controller and replaying it: the replay answers what
// the recording holds, names the step where the program departs from it, and a recording cut
// short by a killed program still reads.
#include "device/recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/controller.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"
#include "support/temp_dir.h"
#include "words/error_words.h"

namespace touch {
namespace {

using test::TempDir;

// What RunJob saw; 0xFF results and zero bytes remain when the link did not open.
struct Session {
  uint8_t readResult = 0xFF;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16);
  uint8_t burnResult = 0xFF;
};

// What a short job does: open, read 16 bytes at address, burn, close.
Session RunJob(HidTransport& transport, uint16_t address) {
  // The bracket opens the link for this function's scope and closes what it opened on return, so
  // each job leaves the transport closed.
  DeviceLink link(transport);
  Session session;
  LinkBracket bracket(link);
  if (!bracket.ok()) return session;
  // The controller talks through the link's bridge, so every report passes through the given
  // transport, recorder or replay alike.
  Controller controller(link.bridge());
  session.readResult = controller.ReadMemory(address, 16, session.bytes.data());
  session.burnResult = controller.Burn();
  return session;
}

std::unique_ptr<sim::SimulatedController> Simulator() {
  // Two devices: one with default ids and one with vendor 0x046D, which the recording filter
  // leaves out.
  auto sim = std::make_unique<sim::SimulatedController>(
      std::vector<sim::SimDevice>{sim::SimDevice{}, sim::SimDevice{.vendorId = 0x046D}});
  return sim;
}

class RecordingTest : public ::testing::Test {
 protected:
  // Records RunJob(address) into file, returning what the live session saw.
  Session Record(uint16_t address) {
    RecordingTransport recorder(Simulator(), "touchctl test");
    // Only interfaces of vendor 8137 reach the recording, so the second device is never listed or
    // opened in it.
    recorder.SetFilter([](const HidInterfaceInfo& info) { return info.vendorId == 8137; });
    // Start must come before the job so the file has its header and command; Stop adds the outcome
    // at the end.
    EXPECT_TRUE(recorder.Start(file, {"detect"}).ok());
    const Session live = RunJob(recorder, address);
    EXPECT_TRUE(
        recorder.Stop(RecordedOutcome{.exitCode = 0, .stdoutText = "done\n", .stderrText = ""})
            .ok());
    return live;
  }

  Recording Load() {
    Result<Recording> loaded = LoadRecording(file);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    // On a failed load the expectation fails and an empty Recording is returned.
    return loaded.ok() ? *loaded : Recording{};
  }

  TempDir dir;
  std::string file = dir / "session.json";
};

TEST_F(RecordingTest, KeepsIdentityExchangesAndOutcome) {
  Record(0x7000);
  const Recording recording = Load();
  EXPECT_EQ(recording.program, "touchctl test");
  EXPECT_EQ(recording.command, std::vector<std::string>{"detect"});
  ASSERT_TRUE(recording.outcome.has_value());
  EXPECT_EQ(recording.outcome->stdoutText, "done\n");

  // Only the opened device is kept, keyed in a map; begin gives its one entry.
  ASSERT_EQ(recording.devices.size(), 1u);
  const RecordedDevice& device = recording.devices.begin()->second;
  EXPECT_EQ(device.vendorId, 8137);
  EXPECT_EQ(device.lengths.output, sim::kSimReportLength);
  EXPECT_EQ(device.description.descriptor, sim::SimulatedController::ReportDescriptor());

  size_t out = 0;
  for (const RecordedStep& step : recording.steps) {
    if (step.kind == StepKind::kEnumerate) {
      // The other vendor's interface is none of the recording's business.
      for (const HidInterfaceInfo& info : step.interfaces) EXPECT_EQ(info.vendorId, 8137);
    }
    // OUT steps are the reports the program sent to the device.
    if (step.kind == StepKind::kOut) ++out;
  }
  // Set Pointer, the read request, Burn.
  EXPECT_EQ(out, 3u);
}

TEST_F(RecordingTest, ReplayAnswersAsTheDeviceDid) {
  const Session live = Record(0x7000);
  ASSERT_EQ(live.readResult, 0);

  ReplayTransport replay(Load(), "session.json");
  // The same job at the same address is run against the loaded recording instead of the simulator.
  const Session replayed = RunJob(replay, 0x7000);
  EXPECT_EQ(replayed.readResult, live.readResult);
  EXPECT_EQ(replayed.bytes, live.bytes);
  EXPECT_EQ(replayed.burnResult, live.burnResult);
  // An empty Unfinished means every recorded report was asked for.
  EXPECT_EQ(replay.Unfinished(), "");
}

TEST_F(RecordingTest, ReplayNamesTheStepAndByteWhereTheProgramDeparts) {
  Record(0x7000);
  const Recording recording = Load();
  size_t setPointer = 0;  // the first OUT report: Set Pointer 0x7000
  while (recording.steps[setPointer].kind != StepKind::kOut) ++setPointer;

  ReplayTransport replay(recording, "session.json");
  try {
    // 0x7010 differs from the recorded 0x7000 in its low byte, so the first OUT report already
    // departs and the replay throws ReplayMismatch.
    RunJob(replay, 0x7010);
    FAIL() << "the replay answered a request the recording does not hold";
  } catch (const ReplayMismatch& mismatch) {
    // Steps are counted from 1 in messages, so index setPointer is reported as step setPointer +
    // 1.
    EXPECT_EQ(mismatch.step(), setPointer + 1);
    const std::string text = mismatch.what();
    EXPECT_NE(text.find("at step " + std::to_string(setPointer + 1) + ":"), std::string::npos)
        << text;
    // 02 00 91 02 <low> <high>: the address's low byte differs.
    EXPECT_NE(text.find("byte 4 of the OUT report is 0x10, the recording has 0x00"),
              std::string::npos)
        << text;
  }
}

TEST_F(RecordingTest, ReplayTellsReportsTheProgramNeverAskedFor) {
  Record(0x7000);
  ReplayTransport replay(Load(), "session.json");
  DeviceLink link(replay);
  LinkBracket bracket(link);
  ASSERT_TRUE(bracket.ok());
  uint8_t bytes[16];
  // This job reads but never burns, so the exchanges recorded after the read are left unasked.
  ASSERT_EQ(Controller(link.bridge()).ReadMemory(0x7000, 16, bytes), 0);
  const std::string left = replay.Unfinished();
  EXPECT_NE(left.find("1 recorded reports were never asked for"), std::string::npos) << left;
}

TEST_F(RecordingTest, AKilledRecordingReadsUpToItsLastExchange) {
  auto sim = Simulator();
  RecordingTransport recorder(std::move(sim), "touchctl test");
  recorder.SetFilter([](const HidInterfaceInfo& info) { return info.vendorId == 8137; });
  ASSERT_TRUE(recorder.Start(file, {}).ok());
  RunJob(recorder, 0x7000);
  // No Stop: the program died here.
  const Recording recording = Load();
  // Each exchange is written as it happens, so a file never stopped still holds every step the
  // recorder has in memory, but no outcome.
  EXPECT_EQ(recording.steps.size(), recorder.current().steps.size());
  EXPECT_FALSE(recording.outcome.has_value());
  ASSERT_EQ(recording.devices.size(), 1u);  // from the open step
  ReplayTransport replay(recording, "session.json");
  // The file cut short still replays the read it holds.
  EXPECT_EQ(RunJob(replay, 0x7000).readResult, 0);
}

TEST_F(RecordingTest, RefusesWhatIsNotARecordingOfThisVersion) {
  // Returns the error text of a refused document, or empty text if it parsed.
  const auto refused = [](const std::string& text) {
    const Result<Recording> parsed = ParseRecording(text, "r.json");
    EXPECT_FALSE(parsed.ok()) << text;
    return parsed.ok() ? std::string() : ErrorText(parsed.error());
  };
  // Each document fails a different check: not JSON, another format, version 2, and an invalid hex
  // byte string, which is reported with its step number.
  EXPECT_NE(refused("nope").find("not JSON"), std::string::npos);
  EXPECT_NE(refused(R"({"format": "touch-parameter-set", "version": 1})").find("format"),
            std::string::npos);
  EXPECT_NE(
      refused(R"({"format": "touch-recording", "version": 2, "exchanges": []})").find("version 2"),
      std::string::npos);
  EXPECT_NE(refused(R"({"format": "touch-recording", "version": 1, "exchanges": [
                {"op": "out", "bytes": "0g", "result": "ok"}]})")
                .find("step 1"),
            std::string::npos);
}

// Numbers are taken as written or refused: none is cut to fit its field (4294967297 is not 1),
// and a reply is never longer than the bytes the recording kept of it.
TEST_F(RecordingTest, NumbersOutOfRangeAndShortRepliesAreRefused) {
  // The %VID% marker is replaced by document with the vendor id text under test.
  const std::string device =
      R"("device": {"path": "p", "vid": %VID%, "pid": 3, "usb_port": "",
          "report_lengths": {"input": 65, "output": 65, "feature": 0}, "descriptor": ""},)";
  const auto document = [&](const std::string& version, const std::string& vid,
                            const std::string& exchange) {
    std::string head = device;
    // 5 is the length of "%VID%".
    head.replace(head.find("%VID%"), 5, vid);
    return R"({"format": "touch-recording", "version": )" + version + ", " + head +
           R"( "exchanges": [)" + exchange + "]}";
  };
  const std::string goodIn = R"({"op": "in", "report": 1, "length": 4, "result": 4,
                                 "bytes": "01020304"})";
  // The well-formed document parses, so each case below fails only on the one field it changes.
  ASSERT_TRUE(ParseRecording(document("1", "8137", goodIn), "r.json").ok());
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"version past 32 bits", document("4294967297", "8137", goodIn), "version 4294967297"},
      {"negative version", document("-4294967295", "8137", goodIn), "version -4294967295"},
      {"vendor id past 16 bits", document("1", "65537", goodIn), "65537"},
      {"negative vendor id", document("1", "-1", goodIn), "-1"},
      {"report id past 8 bits",
       document("1", "8137",
                R"({"op": "in", "report": 257, "length": 4, "result": 4, "bytes": "01020304"})"),
       "257"},
      {"result past an int",
       document("1", "8137",
                R"({"op": "in", "report": 1, "length": 4, "result": 4294967300,
                    "bytes": "01020304"})"),
       "4294967300"},
      {"reply shorter than its result",
       document("1", "8137",
                R"({"op": "in", "report": 1, "length": 4, "result": 4, "bytes": "01"})"),
       "its result is 4 bytes, but it holds 1"},
  };
  for (const auto& c : cases) {
    const Result<Recording> parsed = ParseRecording(c.text, "r.json");
    ASSERT_FALSE(parsed.ok()) << c.name;
    // Every range or length error is reported the same way, as bad input that is not a recording;
    // only the subject differs.
    EXPECT_EQ(parsed.kind(), ErrorKind::kBadInput) << c.name;
    EXPECT_EQ(parsed.error().detail, ErrorDetail::kNotRecording) << c.name;
    EXPECT_NE(parsed.error().subject.find(c.says), std::string::npos)
        << c.name << ": " << parsed.error().subject;
  }
}

// A disk that fills while recording: the exchange that does not fit is not kept, and the file
// is a whole recording of the ones before it. A file size limit stands in for the full disk
// (it cuts a write short exactly as a full one does, and needs no mount).
TEST_F(RecordingTest, AFullDiskLeavesAWholeRecordingOfTheExchangesBefore) {
  // SIGXFSZ ends the process when a write passes the file size limit; ignored, the write fails
  // with an error instead, and the old handler is kept to put back.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // The original limit is kept so it can be put back after the cut write.
  const rlimit saved = limit;

  Recording header;
  header.program = "touchctl test";
  RecordingFile writer;
  ASSERT_TRUE(writer.Begin(file, header, false).ok());
  Recording recording = header;
  RecordedStep step;
  step.kind = StepKind::kOut;
  step.bytes.assign(64, 0xA5);
  step.sent = true;
  recording.steps.push_back(step);
  ASSERT_TRUE(writer.Append(recording, recording.steps.back(), 0).ok());
  // whole is the size of the file holding one complete step.
  const uintmax_t whole = std::filesystem::file_size(file);
  // Room for part of the next exchange only.
  limit.rlim_cur = whole + 40;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  recording.steps.push_back(step);
  const Status cut = writer.Append(recording, recording.steps.back(), 1);
  recording.steps.push_back(step);
  // Made after the failed write, this Append reports ok, yet the file size check at the end shows
  // it added nothing.
  const Status after = writer.Append(recording, recording.steps.back(), 2);
  // Limit and handler are put back before any check, so a failing expectation cannot leave them in
  // force for later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &before, nullptr), 0);

  EXPECT_FALSE(cut.ok());
  EXPECT_EQ(cut.kind(), ErrorKind::kFile);
  EXPECT_TRUE(after.ok()) << "nothing more is tried once a write failed";
  const Result<Recording> read = LoadRecording(file);
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read->steps.size(), 1u);
  // The file is back at exactly its one-step size, so the partial bytes of the cut write are not
  // left in it.
  EXPECT_EQ(std::filesystem::file_size(file), whole);
}

// File arguments in -o FILE, --output=FILE and -oFILE form become their base names in the command
// and wherever the outputs repeat them; other paths under the given home folder become ~, and
// other arguments stay as they are.
TEST(KeepUserOut, FileArgumentsBecomeTheirNamesInArgumentsAndOutputs) {
  Recording recording;
  recording.command = {"read",
                       "-o",
                       "/home/ann/panel/backup.par",
                       "--output=/tmp/x.par",
                       "-o/home/ann/y.par",
                       "Sensitivity=5"};
  recording.outcome =
      RecordedOutcome{.exitCode = 0,
                      .stdoutText = "Read 1536 bytes into /home/ann/panel/backup.par.\n",
                      .stderrText = "see /home/ann/.local/state/touch-utility/backups\n"};
  KeepUserOut(recording, "/home/ann");
  EXPECT_EQ(recording.command,
            (std::vector<std::string>{"read", "-o", "backup.par", "--output=x.par", "-oy.par",
                                      "Sensitivity=5"}));
  EXPECT_EQ(recording.outcome->stdoutText, "Read 1536 bytes into backup.par.\n");
  EXPECT_EQ(recording.outcome->stderrText, "see ~/.local/state/touch-utility/backups\n");
}

}  // namespace
}  // namespace touch
