/*
 * Asks _isatty about standard error, which also accepts character devices such as NUL.
 */
#include "release/terminal_progress.h"

#include <io.h>

#include <cstdio>

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}
