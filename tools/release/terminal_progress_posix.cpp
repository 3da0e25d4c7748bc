/*
 * Asks POSIX isatty whether standard error's descriptor is a terminal.
 */
#include "release/terminal_progress.h"

#include <unistd.h>

#include <cstdio>

bool stderr_is_terminal() {
    return isatty(fileno(stderr)) != 0;
}
