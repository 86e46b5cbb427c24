// The desktop program.
#include "desktop/run.h"

int main() { return tarnwick::desktop::run(); }
