#include "launcher/core/folders.h"

std::wstring install_folder;
std::wstring game_folder;
std::wstring page_folder;
std::wstring web_data_folder;
std::wstring log_folder;
std::wstring player_data_folder;
std::string site_base_url = default_site_base_url;
std::vector<std::string> next_site_base_urls;

void set_sites(const std::vector<std::string>& sites) {
    if (sites.empty()) return;
    site_base_url = sites.front();
    next_site_base_urls.assign(sites.begin() + 1, sites.end());
}

void set_folder_layout(const std::wstring& programs_base, const std::wstring& roaming_base) {
    install_folder = programs_base + L"\\Torvale\\";
    game_folder = install_folder + L"game\\";
    page_folder = install_folder + L"launcher\\";
    web_data_folder = install_folder + L"launcher_data";
    // Inside the installation, so the removal takes the log with the launcher and never the
    // player's own data.
    log_folder = install_folder + L"logs\\";
    player_data_folder = roaming_base + L"\\Torvale\\";
}
