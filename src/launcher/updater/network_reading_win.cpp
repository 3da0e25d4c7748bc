// The Network List Manager's readings, asked on the update worker's own thread: it joins the
// process's free-threaded apartment for the question and leaves it after.
#include "launcher/updater/connection_cost.h"
#include "launcher/updater/web_page.h"
#include "launcher/win32/com_ptr.h"

#include <windows.h>

#include <netlistmgr.h>

namespace {

// Entered for one reading; a thread that is already in an apartment keeps it.
class apartment_for_reading {
public:
    apartment_for_reading() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~apartment_for_reading() {
        if (entered_) CoUninitialize();
    }
    apartment_for_reading(const apartment_for_reading&) = delete;
    apartment_for_reading& operator=(const apartment_for_reading&) = delete;

private:
    bool entered_;
};

com_ptr<INetworkListManager> network_list() {
    com_ptr<INetworkListManager> manager;
    CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL, __uuidof(INetworkListManager),
                     reinterpret_cast<void**>(manager.put()));
    return manager;
}

}  // namespace

network_verdict read_network_verdict() {
    const apartment_for_reading apartment;
    const com_ptr<INetworkListManager> manager = network_list();
    NLM_CONNECTIVITY flags = NLM_CONNECTIVITY_DISCONNECTED;
    if (!manager || FAILED(manager->GetConnectivity(&flags))) return network_verdict::unknown;
    return verdict_of_connectivity(static_cast<std::uint32_t>(flags));
}

std::uint32_t read_connection_cost() {
    const apartment_for_reading apartment;
    const com_ptr<INetworkListManager> manager = network_list();
    com_ptr<INetworkCostManager> costs;
    if (!manager ||
        FAILED(manager->QueryInterface(__uuidof(INetworkCostManager), reinterpret_cast<void**>(costs.put()))))
        return 0;
    DWORD cost = 0;
    if (FAILED(costs->GetCost(&cost, nullptr))) return 0;
    return cost;
}
