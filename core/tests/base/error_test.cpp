/*
 * Checks how an error gathers context, outermost message first, and how the fatal report lays out
 * its causes.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace drevik {
namespace {

TEST(Error, ContextPutsWhatWasBeingDoneInFront) {
  const Error inner = Error("permission denied");
  const Error outer =
      inner.context("could not read a.toml").context("could not load the configuration");
  EXPECT_EQ(outer.message, "could not load the configuration");
  EXPECT_EQ(outer.causes, (std::vector<std::string>{"could not read a.toml", "permission denied"}));
  EXPECT_EQ(outer.one_line(),
            "could not load the configuration: could not read a.toml: permission denied");
}

TEST(Error, FatalReportForms) {
  struct Case {
    Error error;
    std::string report;
  };
  // A lone cause is indented by four spaces without a number. Two or more are numbered from 0, and
  // their further lines are indented by seven spaces to start under the text after "0: ".
  const Case cases[] = {
      {Error("no repository"), "Error: no repository\n"},
      {Error("could not open x", {"denied"}),
       "Error: could not open x\n\nCaused by:\n    denied\n"},
      {Error("top", {"one", "two"}), "Error: top\n\nCaused by:\n    0: one\n    1: two\n"},
      {Error("top", {"line a\nline b"}), "Error: top\n\nCaused by:\n    line a\n    line b\n"},
      {Error("top", {"a\nb", "c"}), "Error: top\n\nCaused by:\n    0: a\n       b\n    1: c\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fatal_report(c.error), c.report) << c.error.message;
  }
}

TEST(Error, NumberedCausesPastTenStayAligned) {
  Error error("top");
  // Eleven causes are numbered 0 to 10, so only the last has two digits. It is led by three spaces
  // instead of four, which keeps the colons in one column.
  for (int i = 0; i < 11; ++i) {
    error.caused_by("c");
  }
  const std::string report = fatal_report(error);
  EXPECT_NE(report.find("\n   10: c\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace drevik
