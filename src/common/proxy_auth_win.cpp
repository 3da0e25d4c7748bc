/*
 * Opens the WinHTTP session with the system's proxy settings and gives requests their proxy
 * credentials. A login can be set before sending with offer_proxy_login, or chosen from what the
 * proxy offers once a 407 has arrived, with answer_proxy_challenge. Both take their own copy of
 * the stored login, so a change made by another thread meanwhile cannot split user from password.
 */
#include "common/proxy_auth_win.h"

#include "common/text.h"

#include <string>

proxy_answer answer_proxy_challenge(HINTERNET request) {
    DWORD offered = 0;
    DWORD preferred = 0;
    DWORD target = 0;
    // The offered schemes are known once the response headers have been received. If the query
    // fails or the challenge comes from a site, the default answer says not to send again.
    if (!WinHttpQueryAuthSchemes(request, &offered, &preferred, &target) ||
        target != WINHTTP_AUTH_TARGET_PROXY)
        return {};
    // The logon goes only to the proxy the system's settings name, never to a site.
    for (const DWORD scheme : {DWORD{WINHTTP_AUTH_SCHEME_NEGOTIATE}, DWORD{WINHTTP_AUTH_SCHEME_NTLM}}) {
        if ((offered & scheme) == 0) continue;
        DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
        WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
        // Null user and password stand for the logged-on user's own credentials, which the
        // autologon policy set above lets WinHTTP use.
        return {
            WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr) != 0,
            proxy_refusal::logon_refused};
    }
    // Basic comes last, so a stored login is not used here while the proxy also offers a Windows
    // logon scheme.
    if ((offered & WINHTTP_AUTH_SCHEME_BASIC) == 0) return {};
    const proxy_login login = current_proxy_login();
    if (login.user.empty()) return {false, proxy_refusal::login_wanted};
    const std::wstring user = to_wstring(utf8_to_wide(login.user));
    const std::wstring password = to_wstring(utf8_to_wide(login.password));
    return {WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                                  password.c_str(), nullptr) != 0,
            proxy_refusal::login_refused};
}

void offer_proxy_login(HINTERNET request) {
    const proxy_login login = current_proxy_login();
    if (login.user.empty()) return;
    // Named strings keep the text alive through the calls below, which take bare pointers into it.
    const std::wstring user = to_wstring(utf8_to_wide(login.user));
    const std::wstring password = to_wstring(utf8_to_wide(login.password));
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(user.c_str()),
                     static_cast<DWORD>(user.size()));
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(password.c_str()),
                     static_cast<DWORD>(password.size()));
}

bool proxy_login_sent(HINTERNET request) {
    DWORD size = 0;
    // A request without the header fails with a different error. GetLastError has to follow
    // directly, because another API call could replace the code.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_PROXY_AUTHORIZATION | WINHTTP_QUERY_FLAG_REQUEST_HEADERS,
                        WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    // Asked for its size only, a header that is there answers "buffer too small".
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0;
}

namespace {

// The texts WinHTTP hands over belong to the caller, to be freed with GlobalFree.
struct proxy_settings {
    // Starts zeroed, so when the settings cannot be read the destructor finds null pointers and
    // frees nothing.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG read{};
    ~proxy_settings() {
        for (wchar_t* text : {read.lpszAutoConfigUrl, read.lpszProxy, read.lpszProxyBypass})
            if (text != nullptr) GlobalFree(text);
    }
};

}  // namespace

HINTERNET open_session_with_system_proxy(const wchar_t* agent) {
    proxy_settings settings;
    // One fixed proxy counts only when auto-detection is off, no script address is set and the
    // proxy text is not empty; otherwise the automatic session below is used.
    if (WinHttpGetIEProxyConfigForCurrentUser(&settings.read) && !settings.read.fAutoDetect &&
        settings.read.lpszAutoConfigUrl == nullptr && settings.read.lpszProxy != nullptr &&
        *settings.read.lpszProxy != L'\0') {
        const wchar_t* bypass = settings.read.lpszProxyBypass != nullptr ? settings.read.lpszProxyBypass
                                                                         : WINHTTP_NO_PROXY_BYPASS;
        // The settings own the proxy and bypass texts, so they must outlive this call. If the
        // named session cannot be opened, the automatic one is still tried.
        if (const HINTERNET named =
                WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, settings.read.lpszProxy, bypass, 0))
            return named;
    }
    return WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                       WINHTTP_NO_PROXY_BYPASS, 0);
}
