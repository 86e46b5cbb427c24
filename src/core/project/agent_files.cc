#include "core/project/agent_files.h"

#include "core/project/property_rules.h"
#include "core/ticket/render.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::project {
namespace {

using ticket::Property;

// How the project is driven; {name}, {key} and {example key} are filled in.
constexpr std::string_view kHeader = R"md(<!-- tarnwick:generated file=AGENTS.md version={version} -->
# Working on {name} with an agent

Tarnwick generated this file and rewrites it whenever this project changes.
Do not edit it — an edit here is overwritten without warning. Your own
instructions go in `PROJECT.md`, beside this file, which Tarnwick creates
once and never writes to again.

## This project

- Name: {name}
- Key: `{key}`
- Ticket format: `tarnwick.ticket/v1`

The project is the folder that holds `.tarnwick/`, so a ticket named in a
sentence resolves without searching: `{key}-42` is the directory
`.tarnwick/tickets/{key}-42/`, and its record is
`.tarnwick/tickets/{key}-42/ticket.md`. A recently minted key may carry a
trailing lowercase letter — `{key}-42n` — because two branches allocating
from one working tree would otherwise mint the same number. Both forms are
keys and both are read the same way.

## Canonical files

- `.tarnwick/tarnwick.yaml` — project identity, people, label definitions,
  and which ticket properties this project has turned on.
- `.tarnwick/tickets/<KEY>/ticket.md` — the complete structured record for
  one ticket.
- `.tarnwick/tickets/<KEY>/attachments/` — that ticket's attachment bytes.

Read a ticket's `ticket.md` first: it is the whole record rather than a
summary of one. Open a file under `attachments/` only when the ticket
references it and you need it. This file, `CLAUDE.md` and `PROJECT.md` are
documentation; they are not project data.

## Use the CLI

`tarnwick` is how this project is driven, and it ships with the Tarnwick
app. Start with:

```sh
tarnwick help
```

That prints every command, the `status` and `priority` sets, the date format
and the attribution rule. It is compiled into the binary, so it cannot go
stale the way a generated file can — read it rather than working from
memory, and rather than trusting a command spelled out here.

Three things are worth knowing before the first one:

- A command prints JSON on stdout. A failure prints a typed error on stderr
  and exits non-zero, and the error says what to fix.
- `--path` defaults to the working directory, so run commands from this
  project's folder or pass `--path` explicitly.
- An edit carries the hash of the bytes it read, so a command built from a
  stale read is refused rather than written over whoever changed the file
  first.

Create a ticket:

```sh
tarnwick ticket create \
  --title "Search returns archived tickets" \
  --description "Steps, expected, actual." \
  --status todo --priority p2 \
  --agent-id your-tool-id --agent-name "Your Tool"
```

Edit one — a status, a checklist tick and a note are one command, and one
activity entry:

```sh
tarnwick ticket edit {example key} \
  --status in_progress \
  --check ck_1b8e4f02 \
  --comment "Reproduced. The archived filter runs after the query." \
  --agent-id your-tool-id --agent-name "Your Tool"
```

Attach a file with `tarnwick ticket attach <KEY> <file> --agent-id <id>`.
It copies, checks and registers the file and prints the Markdown link to
paste. Write an attachment record by hand only when the CLI is not
installed.

```sh
tarnwick ticket attach {example key} ./failure-state.png \
  --agent-id your-tool-id --agent-name "Your Tool"
```

When you write a spec, a prototype or another doc for a ticket, record it
with `tarnwick ticket reference <KEY> <path> --agent-id <id>` instead of
linking it in the description.

## This project's vocabulary

)md";

constexpr std::string_view kLabelsHeading = "### Labels\n\n";

constexpr std::string_view kLabelsTableIntro =
    R"md(A ticket may carry only a slug this project defines; a `--label` naming one
it does not is refused rather than written.

| Slug | Name |
|---|---|
)md";

constexpr std::string_view kNoLabels = R"md(This project defines no labels yet, so a ticket here carries none. A
`--label` naming a slug the project has not defined is refused rather than
written.
)md";

constexpr std::string_view kLabelsEnd = R"md(
`tarnwick project show` prints what the project defines now. To add one:

```sh
tarnwick label add --slug security --name Security --color blue
```

)md";

constexpr std::string_view kPropertiesHeading = "### Ticket properties\n\n";

constexpr std::string_view kPropertiesTableIntro =
    R"md(`type`, `due`, `start` and `estimate` are opt-in. This project has turned on:

| Property | Accepts | Flags |
|---|---|---|
)md";

constexpr std::string_view kPropertiesTableEnd = R"md(
Do not write a property that is not listed. An unlisted one is a property
this project does not read, and a value you find under it is being hidden
rather than deleted — keep it exactly as it is.

)md";

constexpr std::string_view kNoProperties =
    R"md(`type`, `due`, `start` and `estimate` are opt-in, and this project has all
four turned off — so a ticket here carries none of them, and a flag for one
is refused rather than written. `tarnwick project show` is where that
changes.

)md";

constexpr std::string_view kRules = R"md(## Rules `tarnwick help` does not state

- **Never create `.tarnwick/tickets/<KEY>/` by hand.** A key is allocated by
  claiming its directory, which is the one thing that stops two agents
  minting the same key at the same moment. `tarnwick ticket create` is the
  only thing that may spend one.
- **Always pass `--agent-id`,** and `--agent-name` when you have one. The
  format declares who acted and never infers it, so an entry without it says
  a human did the work.
- **Activity is append-only.** Correct a mistake by appending another entry,
  never by editing or deleting one that is already there.
- **`id` and `key` are one identity and do not change.** The single exception
  is `ticket renumber`, and it exists for two branches that minted the same
  key rather than for renaming.
- **Never silently overwrite an external edit.** When a write is refused as
  stale, re-read the ticket and decide what to do with what changed. Do not
  retry the same command until it lands.
- **Keep what you do not understand.** A key this build does not read is
  preserved rather than dropped, and so is a value under a property this
  project has turned off — turning it off hides the value; it does not delete
  it.
- **If a file will not parse, leave it alone and say so.** Tarnwick shows an
  unreadable ticket with its raw contents and a diagnostic rather than
  repairing it, and so should you.

## If the CLI is not available

An agent, an editor or a script on a machine without Tarnwick installed can
still read and write these files: the file format is the durable contract and
the CLI is the recommended path through it, not a gate in front of it. What
you cannot do this way is create a ticket — a key is spent by claiming its
directory, and nothing outside Tarnwick may spend one.

### What you may change

| Field | Rule |
|---|---|
| `title` | one line |
| `status` | one of `backlog`, `todo`, `in_progress`, `in_review`, `done`, `canceled` |
| `priority` | one of `urgent`, `p1`, `p2`, `p3`, `p4`, `none` |
| `labels` | slugs defined in `tarnwick.yaml` |
)md";

constexpr std::string_view kFormatNotes = R"md(| description | any CommonMark outside the reserved sections |
| checklist | flip `[ ]` to `[x]`, or append a task |
| activity | append a bounded record; never edit or delete an existing one |

Do not change `format`, `id`, `key`, `created_at` or `rank`. Tarnwick owns
`rank`; preserve any value you find and do not invent one. Keep every key you
do not understand exactly as it is. `.tarnwick/tarnwick.yaml` is the source of
truth for the label slugs, the people and the enabled properties a ticket may
use — read it rather than guessing, and do not add a value it does not define.

### Timestamps and attribution

Timestamps are UTC RFC 3339 strings such as `2026-07-29T09:12:31Z`. Set
`updated_at` when you change ticket state. Attribute yourself explicitly:

```yaml
actor:
  type: agent
  id: your-tool-id
  name: Your Tool
```

`type` is one of `human`, `agent` or `unknown` — never guess. An agent is
never an assignee.

### Checking off a checklist item

Before:

```md
- [ ] Add retry policy <!-- tarnwick:item=ck_7d2a -->
```

After:

```md
- [x] Add retry policy <!-- tarnwick:item=ck_7d2a -->
```

Keep the `tarnwick:item` marker: it is how a change is attributed to that
item. A task you append without one still works — Tarnwick adopts it and mints
an id on its next write.

### Appending an activity entry

Add to the end of the `## Activity` section, inside the markers:

```md
<!-- tarnwick:event
id: evt_4b91c07a
kind: update
occurred_at: 2026-07-29T09:12:31Z
actor:
  type: agent
  id: your-tool-id
  name: Your Tool
changes:
  - field: status
    from: todo
    to: in_progress
-->
### Your Tool updated this ticket

What you did and what is left.
<!-- /tarnwick:event -->
```

Use `kind: comment` with no `changes` for a plain comment. Every `id` must be
unique within the ticket. If you change state without appending an entry, the
state still stands and the history is merely incomplete — Tarnwick never rolls
state back to match history.

### Attachments

Copy the file into the ticket's `attachments/` directory as
`<attachment-id>-<sanitized-name>`, then register it under `## Attachments`
with its id, relative `file` path, original `name`, `media_type`, `size`,
`added_at` and `added_by`. Copy the bytes first and register second, so an
interruption leaves a recoverable file rather than an entry pointing at
nothing. Treat registered files as immutable: replacement means a new id.

### References

A doc written for a ticket is recorded where it is, never copied: a
`tarnwick:reference` record under `## Ticket References` with its `id`,
its `path` — relative to the project folder, or absolute for a file outside
it — and `added_at` and `added_by`. Prefer `tarnwick ticket reference`, which
writes it for you.

### Writing safely

- Write atomically: write a sibling temporary file, then rename it over
  `ticket.md`. Tarnwick's watcher expects that pattern and will not mistake
  your write for its own.
- The YAML subset allows mappings, lists, strings, booleans, nulls and
  numbers. No anchors, aliases, tags, merge keys, multiple documents or
  duplicate keys. Files are UTF-8 with LF line endings.
- The frontmatter `key` and the ticket's directory name are one identity.
  Never change either.

## Your own instructions

`PROJECT.md`, beside this file, is yours: this project's conventions, the words
it wants used, anything an agent should know that Tarnwick cannot generate.
Tarnwick creates it once and never writes to it again, so what you put there
survives every rename, label change and property change that rewrites this
file.

)md";

constexpr std::string_view kExampleHeading = "## A complete example\n\n```md\n";

constexpr std::string_view kClaudePointer = R"md(<!-- tarnwick:generated file=CLAUDE.md version={version} -->
# Claude instructions

Tarnwick generated this file and may overwrite it. Do not edit it; your own
instructions go in `PROJECT.md`, in this directory.

@AGENTS.md
)md";

struct Fill {
  std::string_view name;
  std::string_view value;
};

// Copies `text`, putting each value in place of its {name}. One pass, so a
// value that itself holds "{key}" is not filled again.
void append_filled(std::string& out, std::string_view text, std::initializer_list<Fill> fills) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    bool filled = false;
    for (const Fill& fill : fills) {
      const size_t length = fill.name.size() + 2;
      if (text.compare(open + 1, fill.name.size(), fill.name) == 0 && open + length <= text.size() &&
          text[open + length - 1] == '}') {
        out += fill.value;
        pos = open + length;
        filled = true;
        break;
      }
    }
    if (!filled) {
      out += '{';
      pos = open + 1;
    }
  }
  out.append(text, pos, std::string_view::npos);
}

std::string_view placeholder_of(Property property) {
  switch (property) {
    case Property::kType:
      return "<slug>";
    case Property::kDue:
    case Property::kStart:
      return "<date>";
    case Property::kEstimate:
      return "<value>";
  }
  return "<value>";
}

void append_labels(std::string& out, const LabelMap& labels) {
  out += kLabelsHeading;
  if (labels.empty()) {
    out += kNoLabels;
  } else {
    out += kLabelsTableIntro;
    // The map is ordered by slug, which is the order the table promises.
    for (const auto& [slug, label] : labels) {
      out += "| `";
      out += slug;
      out += "` | ";
      out += label.name;
      out += " |\n";
    }
  }
  out += kLabelsEnd;
}

void append_properties(std::string& out, const PropertiesConfig& config) {
  out += kPropertiesHeading;
  bool any = false;
  for (Property property : Property::kAll) any = any || config.enabled(property);
  if (!any) {
    out += kNoProperties;
    return;
  }
  out += kPropertiesTableIntro;
  for (Property property : Property::kAll) {
    if (!config.enabled(property)) continue;
    const std::string_view word = property.word();
    out += "| `";
    out += word;
    out += "` | ";
    out += property_rule(property, config);
    out += " | `--";
    out += word;
    out += ' ';
    out += placeholder_of(property);
    out += "`, `--clear-";
    out += word;
    out += "` |\n";
  }
  out += kPropertiesTableEnd;
}

void append_changeable_properties(std::string& out, const PropertiesConfig& config) {
  for (Property property : Property::kAll) {
    if (!config.enabled(property)) continue;
    out += "| `";
    out += property.word();
    out += "` | ";
    out += property_rule(property, config);
    out += " |\n";
  }
}

}  // namespace

std::string render_agent_contract(const Project& project) {
  const std::string example_key = project.key + "-1";
  std::string out;
  out.reserve(12 * 1024);
  append_filled(
      out, kHeader,
      {{"version", kAgentContractVersion}, {"name", project.name}, {"key", project.key}, {"example key", example_key}});
  append_labels(out, project.labels);
  append_properties(out, project.properties);
  out += kRules;
  append_changeable_properties(out, project.properties);
  out += kFormatNotes;
  out += kExampleHeading;
  out += ticket::render_example_ticket(example_key, "An example of the shape you are editing", ticket::Status::kTodo,
                                       ticket::Priority::kP2, "The description is ordinary CommonMark.",
                                       {"An example task"}, "2026-07-29T00:00:00Z");
  out += "```\n";
  return out;
}

std::string render_claude_pointer() {
  std::string out;
  append_filled(out, kClaudePointer, {{"version", kAgentContractVersion}});
  return out;
}

}  // namespace tarnwick::core::project
