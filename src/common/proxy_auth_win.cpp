#include "common/proxy_auth_win.h"

#include "common/proxy_login.h"
#include "common/text.h"

#include <string>

bool answer_proxy_challenge(HINTERNET request) {
    DWORD offered = 0;
    DWORD preferred = 0;
    DWORD target = 0;
    if (!WinHttpQueryAuthSchemes(request, &offered, &preferred, &target) ||
        target != WINHTTP_AUTH_TARGET_PROXY)
        return false;
    // The logon goes only to the proxy the system's settings name, never to a site.
    for (const DWORD scheme : {DWORD{WINHTTP_AUTH_SCHEME_NEGOTIATE}, DWORD{WINHTTP_AUTH_SCHEME_NTLM}}) {
        if ((offered & scheme) == 0) continue;
        DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
        WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
        return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr);
    }
    const proxy_login& login = current_proxy_login();
    if ((offered & WINHTTP_AUTH_SCHEME_BASIC) == 0 || login.user.empty()) return false;
    const std::wstring user = to_wstring(utf8_to_wide(login.user));
    const std::wstring password = to_wstring(utf8_to_wide(login.password));
    return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                                 password.c_str(), nullptr);
}
