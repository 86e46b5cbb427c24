// The texts of the instruction files a project carries for coding agents in
// its .tarnwick folder: the generated AGENTS.md (how the project is driven,
// its vocabulary and the file format rules) and CLAUDE.md (a pointer to it),
// and the first line of the user's own PROJECT.md.
//
// Pure text functions: writing the files is core::storage's job
// (storage/agent_instructions.h). The text of AGENTS.md depends only on the
// project's name, key, labels and property settings, so two projects with
// equal values get byte-identical files.
#ifndef TARNWICK_CORE_PROJECT_AGENT_FILES_H_
#define TARNWICK_CORE_PROJECT_AGENT_FILES_H_

#include <string>
#include <string_view>

#include "core/project/project.h"

namespace tarnwick::core::project {

inline constexpr std::string_view kAgentsFileName = "AGENTS.md";
inline constexpr std::string_view kClaudeFileName = "CLAUDE.md";
inline constexpr std::string_view kProjectInstructionsFileName = "PROJECT.md";

// The version of the generated files' contract, named in their first line.
inline constexpr std::string_view kAgentContractVersion = "1";

// The whole of a new PROJECT.md: 23 bytes.
inline constexpr std::string_view kProjectInstructionsText = "# Project instructions\n";

// The text of AGENTS.md for `project`. Values go in unescaped: a name with a
// vertical bar or a line feed lands in the text as it is.
std::string render_agent_contract(const Project& project);

// The text of CLAUDE.md; the same for every project.
std::string render_claude_pointer();

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_AGENT_FILES_H_
