// The usage text of the command line tool, kept byte for byte as users and
// agents have learnt to read it (em dashes included).
#include "cli/usage.h"

namespace tarnwick::cli {

namespace {

// A raw string, so line breaks and indentation reach the user as typed here. The text starts right
// after the opening parenthesis, which keeps a blank line from the top, and the closing one stands
// on its own line, which gives the line feed at the end. The tests compare the text with
// tests/testdata/cli/usage.txt and pin its size and its number of line feeds, so an edit has to be
// carried into that file and those counts. A command needs two spaces before its group word and
// one after its verb, because a test searches for exactly that.
constexpr std::string_view kUsage = R"(tarnwick — the Tarnwick command line

USAGE
  tarnwick <command> [options]

PROJECT
  project init      --name <name> --key <KEY> [--theme <id>] [--path <dir>]
  project show      [--path <dir>]
  project register  [--path <dir>]
  label add         --slug <slug> --name <name> [--color <color>] [--path <dir>]

TICKETS
  ticket create     --title <title> [--description <text> | --description-file <file>]
                    [--status <status>] [--priority <priority>]
                    [--label <slug>]... [--checklist <item>]... [--path <dir>]
                    [--type <slug>] [--due <date>] [--start <date>]
                    [--estimate <value>]
  ticket edit <KEY> [--title <title>] [--status <status>] [--priority <priority>]
                    [--label <slug>]... [--clear-labels]
                    [--type <slug> | --clear-type]
                    [--due <date> | --clear-due]
                    [--start <date> | --clear-start]
                    [--estimate <value> | --clear-estimate]
                    [--description <text> | --description-file <file>]
                    [--check <item-id>]... [--uncheck <item-id>]...
                    [--add-checklist <item>]... [--comment <text>]
                    [--move-item <item-id> [--after <item-id>]]
                    [--edit-item <item-id> --item-text <text>]
                    [--remove-item <item-id>]
                    [--archive | --unarchive] [--path <dir>]
  ticket attach <KEY> <FILE> [--name <name>] [--path <dir>]
                    Copy a text, image or video file of up to 10 MB into the
                    ticket, register it, and print the record and the Markdown
                    link to paste where you write about it. The type is judged
                    from the file's content, not its name.
  ticket reference <KEY> <PATH> [--path <dir>]
                    Record a doc written for the ticket — a spec, a prototype —
                    where it is, by its own name. Nothing is copied. A file
                    outside the project is allowed and kept by its absolute
                    path; one inside is kept relative to the project.
  ticket list       [--path <dir>]
  ticket show <KEY> [--path <dir>]
  ticket renumber <KEY> --id <uuid> [--path <dir>]
                    Give one of two tickets that were minted with the same key
                    a different trailing character. --id names which of them,
                    because a collided pair shares everything else. Prints the
                    new key and every path that still mentions the old one.

  status    backlog | todo | in_progress | in_review | done | canceled
  priority  urgent | p1 | p2 | p3 | p4 | none
  date      YYYY-MM-DD, a day rather than an instant

PROPERTIES
  type, due, start and estimate are off unless the project enables them in
  .tarnwick/tarnwick.yaml, and a flag for one this project has not enabled is
  refused rather than written. A type must be a slug the project defines, and
  an estimate must be a value the project's estimate system can read. Run
  project show to see which are on and what they accept.

ATTRIBUTION
  --agent-id <id> [--agent-name <name>]
                    Record the activity entry as an agent rather than as you.
                    An agent must pass it: the file format declares an actor
                    and never infers one.

Commands print JSON on stdout. A failure prints the typed error on stderr and
exits non-zero. --path defaults to the current directory.
)";

}  // namespace

// The view points at a string literal, which lives as long as the program, so callers may keep it
// and have nothing to free. Its length was taken up to the literal's terminating null, so a null
// character put into the text would cut it short there. The size counts bytes and not characters:
// an em dash takes three bytes in UTF-8, so swapping one for a hyphen shortens the text by two.
std::string_view usage_text() { return kUsage; }

}  // namespace tarnwick::cli
