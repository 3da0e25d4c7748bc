#pragma once
// The launcher's own JSON reader: a strict-enough parser for downloaded documents (the release
// manifest) and forgiving accessors that let the updater walk the tree without checking kinds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The numbers are fixed: other code and tests rely on them.
enum class json_kind : std::int32_t {
    null = 0,
    boolean = 1,
    number = 2,
    string = 3,
    array = 4,
    object = 5
};

struct json_value {
    json_kind kind = json_kind::null;
    bool flag = false;              // a boolean's value
    double number = 0;              // a number's value
    std::string text;               // a string's decoded bytes (UTF-8, may hold NUL bytes)
    std::vector<json_value> items;  // array elements, or an object's member values, in document order
    std::vector<std::string> keys;  // an object's member names; keys[i] names items[i]

    // The first member named exactly `name` when this is an object; `null_value` otherwise.
    // Never fails, so lookups chain: v.member("windows").member("launcher").
    const json_value& member(const char* name) const;
    // The member's number when it is a number; `fallback` otherwise (numeric strings included).
    double number_or(const char* name, double fallback) const;
    // The member's text (NUL-terminated, alive as long as the tree) when it is a string;
    // `fallback` otherwise.
    const char* text_or(const char* name, const char* fallback) const;
    // null: false; boolean: flag; number: != 0; string: not empty; array and object: true.
    bool truthy() const;
};

// The one shared null value that lookups return when nothing is found. Never changed.
extern const json_value null_value;

// Parses exactly one JSON value filling [data, data + length). `out` is reset first and again on
// failure, so a failed parse always leaves a null value. A null `data` fails.
bool parse_json(const char* data, std::size_t length, json_value& out);
