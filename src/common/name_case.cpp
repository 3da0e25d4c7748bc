/*
 * Upper-cases UTF-16 text unit by unit from a table of runs sorted by their first unit, so the
 * length never changes. The key of a UTF-8 name is its widened form put through the same mapping.
 */
#include "common/name_case.h"

#include "common/text.h"
#include "common/upper_case_table.h"

#include <algorithm>

char16_t upper_case_unit(char16_t unit) {
    // The last run that starts at or before the unit is the only one that can hold it.
    const auto after =
        std::upper_bound(std::begin(upper_case_runs), std::end(upper_case_runs), unit,
                         [](char16_t value, const upper_case_run& run) { return value < run.first; });
    if (after == std::begin(upper_case_runs)) return unit;
    const upper_case_run& run = *(after - 1);
    const unsigned offset = unit - run.first;
    // With a run from 0x0100, step 2 and count 3, 0x0104 has index 2 and is mapped; 0x0105 falls
    // between steps and 0x0106 has index 3, so both stay.
    if (offset % run.step != 0 || offset / run.step >= run.count) return unit;
    return static_cast<char16_t>(unit + run.delta);
}

std::u16string upper_case_name(std::u16string_view name) {
    std::u16string upper(name);
    for (char16_t& unit : upper) unit = upper_case_unit(unit);
    return upper;
}

std::u16string same_file_key(std::string_view utf8_name) {
    return upper_case_name(utf8_to_wide(utf8_name));
}
