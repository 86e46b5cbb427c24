/*
 * Runs whole command lines through run_with, without touching the process's own streams, and
 * checks the status and both texts. Each outcome must fill one text and leave the other empty.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include "cli/usage.h"

namespace tarnwick::cli {
namespace {

TEST(RunWith, UsageGoesToStandardOutputAsStored) {
  std::vector<std::string> args = {"help"};
  Printed printed = run_with(args);
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, usage_text());
  EXPECT_EQ(printed.err, "");
}

TEST(RunWith, ErrorsGoToStandardErrorInTheEnvelope) {
  std::vector<std::string> args = {"ticket", "show"};
  Printed printed = run_with(args);
  EXPECT_EQ(printed.status, 1);
  EXPECT_EQ(printed.out, "");
  EXPECT_EQ(printed.err,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"parse_failed\",\n"
            "    \"message\": \"This command needs a ticket key, such as TW-1\",\n"
            "    \"recoverable\": true\n"
            "  }\n"
            "}\n");
}

TEST(RunWith, ArgumentsThatAreNotUtf8AreRefused) {
  std::vector<std::string> args = {"ticket", "show", "TW-\xff"};
  Printed printed = run_with(args);
  EXPECT_EQ(printed.status, 1);
  EXPECT_EQ(printed.out, "");
  // The message is escaped twice: debug_quoted shows the byte as \xff inside quotes, then the JSON
  // writer doubles that backslash and escapes the quotes.
  EXPECT_NE(printed.err.find("\"message\": \"Arguments must be UTF-8 text; found \\\"TW-\\\\xff\\\"\""),
            std::string::npos)
      << printed.err;
}

}  // namespace
}  // namespace tarnwick::cli
