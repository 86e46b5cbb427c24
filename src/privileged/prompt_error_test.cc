#include "privileged/prompt_error.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::privileged {
namespace {

TEST(PromptError, TextAndDebugFormOfEachKind) {
  struct Case {
    PromptError error;
    std::string text;
    std::string debug;
  };
  const Case cases[] = {
      {PromptError::cancelled(), "the administrator prompt was cancelled", "Cancelled"},
      {PromptError::refused(), "macOS did not authorize an administrator", "Refused"},
      {PromptError::failed(3, "  cp: no space\n"), "cp: no space",
       "Failed { code: Some(3), reason: \"  cp: no space\\n\" }"},
      {PromptError::failed(3, ""), "the script exited 3", "Failed { code: Some(3), reason: \"\" }"},
      {PromptError::failed(1, " \n\t"), "the script exited 1", "Failed { code: Some(1), reason: \" \\n\\t\" }"},
      {PromptError::failed(std::nullopt, ""), "the prompt failed", "Failed { code: None, reason: \"\" }"},
      {PromptError::failed(std::nullopt, "no agent"), "no agent", "Failed { code: None, reason: \"no agent\" }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.text(), c.text) << c.debug;
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace
}  // namespace tarnwick::privileged
