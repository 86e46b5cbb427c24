// One writer's work in the concurrency test: create `count` tickets in the
// project at `root` the way the engine and the command line tool do
// (prepare, write atomically, give the claim up when the write fails) and
// collect their keys. Shared by the test's threads and the helper program.
#ifndef TARNWICK_TESTS_STORAGE_CONCURRENCY_CREATOR_H_
#define TARNWICK_TESTS_STORAGE_CONCURRENCY_CREATOR_H_

#include <filesystem>
#include <string>
#include <vector>

#include "core/error/result.h"
#include "core/storage/atomic_write.h"
#include "core/storage/new_ticket.h"
#include "core/storage/ticket_key.h"

namespace tarnwick::storage_concurrency {

inline Result<std::vector<std::string>> create_tickets(const std::filesystem::path& root, int count,
                                                       const std::string& writer) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) {
    core::storage::NewTicket new_ticket;
    new_ticket.title = writer + " ticket " + std::to_string(i);
    new_ticket.checklist = {{"one", false}};
    TW_ASSIGN_OR_RETURN(core::model::TicketWrite write,
                        core::storage::prepare_new_ticket_as(root, "TW", new_ticket, "2026-07-29T10:11:12.131Z",
                                                             core::ticket::Actor::agent(writer, std::nullopt)));
    if (Status written = core::storage::atomic_write("Creating ticket", write.path, write.text); !written.ok()) {
      core::storage::discard_claimed_ticket_directory(write);
      return std::move(written).error();
    }
    keys.push_back(write.key);
  }
  return keys;
}

}  // namespace tarnwick::storage_concurrency

#endif  // TARNWICK_TESTS_STORAGE_CONCURRENCY_CREATOR_H_
