// Parsing, rendering and applying an edit on a typical ticket (about 4 KB:
// 10 checklist items, 20 events) and on a large one (about 200 KB of
// activity), beside the time to SHA-256 the same bytes: every edit hashes
// the file anyway, so that is the floor the document work is measured by.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/ticket/apply.h"
#include "core/ticket/document.h"
#include "core/ticket/front_matter.h"
#include "core/ticket/records.h"
#include "core/yaml/reader.h"
#include "core/yaml/subset.h"
#include "support/random.h"

namespace {

using namespace tarnwick::core::ticket;

constexpr std::string_view kNow = "2030-01-01T00:00:00.000Z";

std::string time_of(size_t i) {
  // Distinct, ordered times within one day.
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "2026-07-20T%02zu:%02zu:%02zu.000Z", (i / 3600) % 24, (i / 60) % 60, i % 60);
  return buffer;
}

// A ticket with `items` checklist items and events until the activity holds
// at least `activity_bytes` bytes and `events` events.
std::string ticket_text(size_t items, size_t events, size_t activity_bytes) {
  std::string text =
      "---\n"
      "format: tarnwick.ticket/v1\n"
      "id: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\n"
      "key: TW-7\n"
      "title: Make the login form remember the last user\n"
      "status: in_progress\n"
      "priority: p2\n"
      "labels:\n"
      "  - ui\n"
      "  - auth\n"
      "created_at: 2026-07-20T00:00:00.000Z\n"
      "updated_at: 2026-07-20T00:00:00.000Z\n"
      "---\n"
      "\n"
      "The login form forgets who signed in last. Remember the last user name on this device, and clear it on "
      "sign-out.\n"
      "\n## Checklist\n\n";
  for (size_t i = 0; i < items; ++i) {
    text += (i % 3 == 0 ? "- [x] Step number " : "- [ ] Step number ") + std::to_string(i) + " <!-- tarnwick:item=ck_" +
            tarnwick::support::uuid_v4_simple().substr(0, 8) + " -->\n";
  }
  text += "\n## Activity\n\n";
  const size_t start = text.size();
  for (size_t i = 0; i < events || text.size() - start < activity_bytes; ++i) {
    if (i > 0) text += '\n';
    const std::string at = time_of(i);
    if (i % 2 == 0) {
      text +=
          render_event(false, EventKind::kComment, at, std::nullopt, {}, Actor::local(), "commented", "Looks right.");
    } else {
      text += render_event(false, EventKind::kUpdate, at, std::nullopt, {FieldChange{"status", "todo", "in_progress"}},
                           Actor::agent("scout-7", std::nullopt), "updated this ticket", "");
    }
  }
  return text;
}

const std::string& typical() {
  static const std::string text = ticket_text(10, 20, 0);
  return text;
}
const std::string& large() {
  static const std::string text = ticket_text(10, 20, 200 * 1024);
  return text;
}
const std::string& ticket_for(const benchmark::State& state) { return state.range(0) == 0 ? typical() : large(); }

TicketDocument parsed(const std::string& text) {
  auto document = TicketDocument::parse(text, "TW-7");
  if (!document.ok()) std::abort();
  return std::move(*document);
}

void label(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel((state.range(0) == 0 ? "typical " : "large ") + std::to_string(text.size()) + " B");
}

void BM_Sha256(benchmark::State& state) {
  const std::string& text = ticket_for(state);
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::support::sha256_hex(text));
  label(state, text);
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = ticket_for(state);
  for (auto _ : state) benchmark::DoNotOptimize(TicketDocument::parse(text, "TW-7"));
  label(state, text);
}

void BM_Render(benchmark::State& state) {
  const std::string& text = ticket_for(state);
  const TicketDocument document = parsed(text);
  for (auto _ : state) benchmark::DoNotOptimize(document.render());
  label(state, text);
}

// A status change with a comment and a checked item: front matter, checklist
// and activity all change, and the result is parsed again.
void BM_Apply(benchmark::State& state) {
  const std::string& text = ticket_for(state);
  const TicketDocument document = parsed(text);
  TicketEdit edit;
  edit.status = Status::kDone;
  edit.comment = "Done, with the name stored after a good sign-in.";
  edit.checklist = {{*document.ticket.checklist[1].id, true}};
  for (auto _ : state) {
    auto applied = document.apply_as(edit, kNow, Actor::local());
    if (!applied.ok()) state.SkipWithError("the edit was refused");
    benchmark::DoNotOptimize(applied);
  }
  label(state, text);
}

// One event header as the system writes it, read by the general path (the
// subset check, the YAML parser, a StructReader) and by read_event_header.
void BM_EventHeader(benchmark::State& state) {
  const std::string header =
      "id: evt_2c7a90d5\nkind: update\noccurred_at: 2026-07-20T00:00:01.000Z\nactor:\n  type: agent\n"
      "  id: scout-7\nchanges:\n  - field: status\n    from: todo\n    to: in_progress\n";
  for (auto _ : state) {
    EventHeader fields;
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(tarnwick::core::yaml::validate_subset(header));
      benchmark::DoNotOptimize(
          tarnwick::core::yaml::read_struct(header, "EventHeader", [&fields](tarnwick::core::yaml::StructReader& r) {
            r.required("id", fields.id)
                .required("kind", fields.kind)
                .required("occurred_at", fields.occurred_at)
                .optional("edited_at", fields.edited_at)
                .required("actor", fields.actor)
                .optional("changes", fields.changes);
          }));
    } else {
      benchmark::DoNotOptimize(read_event_header(header, fields));
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetLabel(state.range(0) == 0 ? "general reader" : "read_event_header");
}

// The front matter of the typical ticket.
void BM_FrontMatter(benchmark::State& state) {
  const std::string& text = typical();
  const size_t end = text.find("\n---\n", 4);
  const std::string front_matter = text.substr(4, end - 3);
  for (auto _ : state) benchmark::DoNotOptimize(read_front_matter(front_matter));
}

BENCHMARK(BM_Sha256)->Arg(0)->Arg(1);
BENCHMARK(BM_EventHeader)->Arg(0)->Arg(1);
BENCHMARK(BM_FrontMatter);
BENCHMARK(BM_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Render)->Arg(0)->Arg(1);
BENCHMARK(BM_Apply)->Arg(0)->Arg(1);

}  // namespace
