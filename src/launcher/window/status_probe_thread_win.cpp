#include "launcher/window/status_probe_thread.h"

#include "launcher/bridge/status_probe.h"
#include "launcher/core/folders.h"
#include "launcher/window/window.h"

#include <system_error>
#include <thread>

bool start_status_probe() {
    try {
        std::thread([] {
            try {
                status_probe(site_base_url, post_page_message);
            } catch (...) {
                // A probe that fails in any way simply posts nothing; the page's timer asks again.
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
