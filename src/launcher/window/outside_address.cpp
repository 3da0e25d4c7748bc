#include "launcher/window/outside_address.h"

bool is_web_address(std::wstring_view address) {
    return address.starts_with(L"https://") || address.starts_with(L"http://");
}
