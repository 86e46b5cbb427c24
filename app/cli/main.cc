// The tarnwick command line tool.
#include "cli/run.h"

int main(int argc, char** argv) { return tarnwick::cli::run(argc, argv); }
