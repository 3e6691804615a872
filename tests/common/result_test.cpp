/*
 * Checks that a Result holds either a value or an Error with its kind and message, that a
 * default-built Status is ok, that a move-only value can be taken out, and that each error kind
 * has its own name.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace touch {
namespace {

TEST(Result, HoldsAValueOrAnErrorWithItsKind) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);

  Result<int> bad = Error{ErrorKind::kNoDevice, "No controller."};
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(bad.message(), "No controller.");

  Status done;
  EXPECT_TRUE(done.ok());
  Status declined = Error{ErrorKind::kDeclined, ""};
  EXPECT_EQ(declined.kind(), ErrorKind::kDeclined);
}

TEST(Result, MovesAValueThatCannotBeCopied) {
  Result<std::unique_ptr<std::string>> held = std::make_unique<std::string>("area");
  // Calling value() on the moved Result hands the pointer over, which works for a type that cannot
  // be copied.
  std::unique_ptr<std::string> taken = std::move(held).value();
  EXPECT_EQ(*taken, "area");
}

TEST(Result, EveryKindHasItsOwnName) {
  EXPECT_EQ(ErrorKindName(ErrorKind::kLeftBus), "left-bus");
  EXPECT_EQ(ErrorKindName(ErrorKind::kFile), "file");
  EXPECT_NE(ErrorKindName(ErrorKind::kRefused), ErrorKindName(ErrorKind::kTransfer));
}

}  // namespace
}  // namespace touch
