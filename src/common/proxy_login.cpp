#include "common/proxy_login.h"

#include "common/failure.h"

namespace {

proxy_login& login_record() {
    static proxy_login login;
    return login;
}

}  // namespace

bool set_proxy_login(std::string_view user_and_password) {
    const std::size_t colon = user_and_password.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    login_record() = {std::string(user_and_password.substr(0, colon)),
                      std::string(user_and_password.substr(colon + 1))};
    return true;
}

const proxy_login& current_proxy_login() {
    return login_record();
}

void note_proxy_refusal() {
    note_failure(current_proxy_login().user.empty()
                     ? "the proxy asks for a user name and password (HTTP 407)"
                     : "the proxy refused the user name and password (HTTP 407)");
}
