// A tickets folder of varied files for tests that compare two ways of
// reading a whole project: every hand-written ticket of tests/testdata and
// fuzz/corpus, tickets as the tool writes them, and what people and other
// programs leave in a tickets folder (links, a FIFO, a folder named
// ticket.md, bytes that are not UTF-8, another project's folder, a file
// caught half written, a folder without a ticket).
#ifndef TARNWICK_TESTING_TICKET_CORPUS_H_
#define TARNWICK_TESTING_TICKET_CORPUS_H_

#include <filesystem>

namespace tarnwick::testing {

// Writes the files into `root`/.tarnwick/tickets (made when missing), as a
// project of key TW. Every folder name is UTF-8.
void write_varied_tickets(const std::filesystem::path& root);

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_TICKET_CORPUS_H_
