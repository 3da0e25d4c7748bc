/*
 * Checks and picks apart a tool's argument list, and converts between UTF-8 text and paths.
 * Nothing here keeps state: each function scans the whole list again, and is_option alone decides
 * what counts as an option or a plain argument. The value lookups match by prefix and do not
 * validate, so option_fault has to run first for unknown or repeated options to be noticed.
 */
#include "support/tool_args.h"

#include <set>

namespace {

// A lone "-" is a plain argument, while "--" already counts as an option.
bool is_option(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

std::string option_fault(const std::vector<std::string>& args, std::initializer_list<std::string_view> known,
                         std::initializer_list<std::string_view> repeatable) {
    std::set<std::string_view> seen;
    for (const std::string& arg : args) {
        if (!is_option(arg)) continue;
        const std::size_t equals = arg.find('=');
        // Without "=", equals is npos and substr keeps the whole argument as the name.
        const std::string_view name = std::string_view(arg).substr(0, equals);
        const bool valued = equals != std::string::npos;
        bool known_valued = false;
        bool known_flag = false;
        for (std::string_view option : known) {
            // The known entry loses its "=" before comparing, so "--key=" matches the name "--key"
            // whether or not a value was given; that allows the "needs a value" answer below.
            known_valued =
                known_valued || (option.ends_with('=') && option.substr(0, option.size() - 1) == name);
            known_flag = known_flag || option == name;
        }
        if (!known_valued && !known_flag) return "unknown option " + std::string(name);
        if (known_valued && !valued)
            return std::string(name) + " needs a value: " + std::string(name) + "=...";
        if (known_flag && valued) return std::string(name) + " takes no value";
        bool may_repeat = false;
        for (std::string_view option : repeatable)
            may_repeat =
                may_repeat || (option.ends_with('=') ? option.substr(0, option.size() - 1) : option) == name;
        // insert reports false for a name already held, so "--game=a --game=b" fails even though
        // the values differ. The set holds views into args, which outlives it.
        if (!may_repeat && !seen.insert(name).second) return std::string(name) + " is given more than once";
    }
    return "";
}

std::vector<std::string> plain_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    for (const std::string& arg : args)
        if (!is_option(arg)) plain.push_back(arg);
    return plain;
}

// An empty value and a missing option both return ""; only `found` tells them apart.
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

std::vector<std::string> option_values(const std::vector<std::string>& args, std::string_view prefix) {
    std::vector<std::string> values;
    for (const std::string& arg : args)
        if (std::string_view(arg).starts_with(prefix)) values.push_back(arg.substr(prefix.size()));
    return values;
}

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
    for (const std::string& arg : args)
        if (arg == flag) return true;
    return false;
}

std::filesystem::path utf8_path(std::string_view text) {
    // The char8_t string makes path read the bytes as UTF-8; a plain std::string would be read in
    // the platform's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
