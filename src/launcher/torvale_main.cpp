// Torvale.exe's entry point: a GUI program with a UTF-16 command line.

#include "launcher/app/launcher.h"
#include "launcher/core/release_keys.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    try {
        return run_launcher(instance, show, built_in_release_keys(), built_in_serial_floor_record);
    } catch (...) {
        // Only running out of memory gets here; nothing may unwind out of the process's entry.
        return 1;
    }
}
