/*
 * Recognises the page's addresses by prefix; the origin's final slash rules out longer host names.
 */
#include "launcher/webview/page_address.h"

bool on_page_host(std::wstring_view address) {
    return address.starts_with(page_origin);
}
