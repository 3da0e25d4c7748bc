// Elsewhere than Windows nothing says what the network reaches or costs.
#include "launcher/updater/connection_cost.h"
#include "launcher/updater/web_page.h"

network_verdict read_network_verdict() {
    return network_verdict::unknown;
}

std::uint32_t read_connection_cost() {
    return 0;
}
