#include "support/tool_args.h"

std::string option_value(const std::vector<std::string>& args, std::string_view prefix, bool* found) {
    for (const std::string& arg : args) {
        if (arg.size() >= prefix.size() && std::string_view(arg).substr(0, prefix.size()) == prefix) {
            if (found) *found = true;
            return arg.substr(prefix.size());
        }
    }
    if (found) *found = false;
    return "";
}

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
    for (const std::string& arg : args)
        if (arg == flag) return true;
    return false;
}

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
