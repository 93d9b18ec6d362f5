#include "util/error.hpp"

#include <gtest/gtest.h>

namespace vrr {
namespace {

TEST(ErrorReport, LayoutFollowsTheNumberOfCauses) {
  EXPECT_EQ(Error("outer").report(), "outer");
  EXPECT_EQ(Error("inner").context("outer").report(), "outer\n\nCaused by:\n    inner");
  EXPECT_EQ(Error("root").context("middle").context("outer").report(),
            "outer\n\nCaused by:\n    0: middle\n    1: root");
  // Continuation lines of a cause line up under its first line.
  EXPECT_EQ(Error("line1\nline2").context("outer").report(),
            "outer\n\nCaused by:\n    line1\n    line2");
  EXPECT_EQ(Error("a\nb").context("mid").context("outer").report(),
            "outer\n\nCaused by:\n    0: mid\n    1: a\n       b");
}

TEST(ErrorChain, KeepsKindsAndJoinsForLogs) {
  Error e = Error("timed out", ErrorKind::TimedOut).context("request failed");
  EXPECT_EQ(e.full_text(), "request failed: timed out");
  EXPECT_EQ(e.root_kind(), ErrorKind::TimedOut);
  EXPECT_EQ(e.chain().size(), 2u);
  Error extended = Error("top").context("outer").caused_by(Error("deepest"));
  EXPECT_EQ(extended.full_text(), "outer: top: deepest");
}

Result<int> parse_positive(int v) {
  if (v <= 0) return Error("not positive");
  return v;
}

Result<int> doubled(int v) {
  VRR_TRY(int x, parse_positive(v));
  return x * 2;
}

TEST(ResultTry, PropagatesErrorsAndValues) {
  EXPECT_EQ(*doubled(4), 8);
  auto r = doubled(-1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "not positive");
  Status s = Error("x");
  EXPECT_EQ(std::move(s).context("y").error().full_text(), "y: x");
  EXPECT_TRUE(Status{}.ok());
}

}  // namespace
}  // namespace vrr
