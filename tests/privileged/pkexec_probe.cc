// Runs the command line link script through the real pkexec and prints the
// outcome: "ok", or the debug form of the prompt error.
//
//   pkexec_probe SOURCE LINK TEMPORARY
#include <cstdio>
#include <optional>

#include "privileged/pkexec_prompt.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pkexec_probe SOURCE LINK TEMPORARY\n");
    return 2;
  }
  using tarnwick::privileged::PkexecPrompt;
  using tarnwick::privileged::PromptError;
  using tarnwick::privileged::Script;
  PkexecPrompt prompt;
  const std::optional<PromptError> outcome =
      prompt.run(Script::InstallLink{.source = argv[1], .link = argv[2], .temporary = argv[3]});
  std::printf("%s\n", outcome ? outcome->debug().c_str() : "ok");
  return 0;
}
