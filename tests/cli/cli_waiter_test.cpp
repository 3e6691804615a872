// touchctl's pauses on a terminal: one line on stderr that counts down and is cleared after.
#include "cli/cli_waiter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace touch::cli {
namespace {

using namespace std::chrono_literals;

TEST(CliWaiter, CountsDownOnOneLineOnlyOnATerminal) {
  struct Case {
    const char* name;
    bool simulated;
    bool terminal;
    std::chrono::milliseconds wait;
    const char* shown;
    std::chrono::milliseconds slept;
  };
  // In the terminal case 2500 ms is counted as 3, 2 and 1 s left, so the seconds round up; each
  // line opens with a carriage return and ends with an erase-to-end-of-line escape, and a last
  // bare pair blanks the line.
  const Case cases[] = {
      {"terminal", false, true, 2500ms,
       "\rRestarting: 3 s left\x1b[K\rRestarting: 2 s left\x1b[K\rRestarting: 1 s left\x1b[K"
       "\r\x1b[K",
       2500ms},
      {"not a terminal", false, false, 2500ms, "", 2500ms},
      {"a short pause", false, true, 250ms, "", 250ms},
      {"simulated", true, true, 2500ms, "", 0ms},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    RecordingWaiter sleeper;
    {
      CliWaiter waiter(c.simulated, c.terminal, out, &sleeper);
      waiter.Wait(c.wait, "Restarting");
    }
    EXPECT_EQ(out.str(), c.shown) << c.name;
    EXPECT_EQ(sleeper.total, c.slept) << c.name;
  }
}

TEST(CliWaiter, PollingTimeLeftStaysUntilCleared) {
  std::ostringstream out;
  RecordingWaiter sleeper;
  CliWaiter waiter(false, true, out, &sleeper);
  waiter.ShowRemaining("Waiting for the disk", 19750ms);
  // A 250 ms wait adds no line of its own, so both lines come from ShowRemaining: 19750 ms and
  // 19500 ms each round up to 20 s.
  waiter.Wait(250ms, "Waiting for the disk");
  waiter.ShowRemaining("Waiting for the disk", 19500ms);
  EXPECT_EQ(out.str(),
            "\rWaiting for the disk: 20 s left\x1b[K\rWaiting for the disk: 20 s left\x1b[K");
  waiter.ClearLine();
  // The second ClearLine adds nothing, since the line is already blank.
  waiter.ClearLine();
  EXPECT_TRUE(out.str().ends_with("left\x1b[K\r\x1b[K")) << "cleared once";
}

}  // namespace
}  // namespace touch::cli
