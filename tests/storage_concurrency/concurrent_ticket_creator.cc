// Helper program of the concurrency test: waits for one byte on standard
// input (so that every writer starts at once), then creates COUNT tickets in
// the project at ROOT and prints their keys, one per line.
//
//   concurrent_ticket_creator ROOT COUNT WRITER
//
// Exit status 0 when every ticket was created, else 1 with the error on
// standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "creator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: concurrent_ticket_creator ROOT COUNT WRITER\n";
    return 1;
  }
  try {
    char go = 0;
    if (::read(STDIN_FILENO, &go, 1) != 1) {
      std::cerr << "no start signal\n";
      return 1;
    }
    auto keys = tarnwick::storage_concurrency::create_tickets(argv[1], std::atoi(argv[2]), argv[3]);
    if (!keys.ok()) {
      std::cerr << keys.error().debug() << "\n";
      return 1;
    }
    for (const std::string& key : *keys) std::cout << key << "\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
