// touchctl's words for what a job's error leaves to the front end.
#include "cli/messages.h"

#include <gtest/gtest.h>

namespace touch::cli {
namespace {

TEST(CommandLineMessages, AWriteThatStoppedAfterEraseNamesTheRestoreCommand) {
  const struct {
    Error error;
    std::string says;
  } cases[] = {
      {Error{.kind = ErrorKind::kTransfer,
             .message = "Burn failed (x).",
             .detail = ErrorDetail::kMayBeErased,
             .path = "/b/1.par"},
       "Burn failed (x). The controller's stored parameters may now be erased; the backup "
       "/b/1.par holds them as they were: run 'touchctl restore /b/1.par' to write it back."},
      {Error{.kind = ErrorKind::kTransfer,
             .message = "Burn failed (x).",
             .detail = ErrorDetail::kMayBeErased},
       "Burn failed (x). The controller's stored parameters may now be erased, and no backup "
       "was made."},
      {Error{ErrorKind::kTransfer, "Reading the register failed (x): check the cable."},
       "Reading the register failed (x): check the cable."},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineText(c.error), c.says);
}

}  // namespace
}  // namespace touch::cli
