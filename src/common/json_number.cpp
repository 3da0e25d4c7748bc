#include "common/json_number.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - from;
}

struct number_shape {
    std::size_t length = 0;        // of the whole prefix, 0 when there is none
    std::size_t mantissa_end = 0;  // where the exponent part starts
};

number_shape measure(std::string_view run) {
    std::size_t i = 0;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    const std::size_t integer_digits = count_digits(run, i);
    i += integer_digits;
    std::size_t fraction_digits = 0;
    if (i < run.size() && run[i] == '.') {
        fraction_digits = count_digits(run, i + 1);
        // "1." keeps its full stop, ".5" needs its digit; a lone "." is no number.
        if (integer_digits > 0 || fraction_digits > 0) i += 1 + fraction_digits;
    }
    if (integer_digits == 0 && fraction_digits == 0) return {};
    number_shape shape{i, i};
    if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < run.size() && (run[j] == '+' || run[j] == '-')) ++j;
        const std::size_t exponent_digits = count_digits(run, j);
        if (exponent_digits > 0) shape.length = j + exponent_digits;
    }
    return shape;
}

// Out of range means the value is huge or tiny: huge when its first significant digit, after the
// exponent is applied, lies left of the decimal point.
bool overflows(std::string_view number, std::size_t mantissa_end) {
    long long integer_length = 0;  // integer digits from the first non-zero one on
    long long fraction_zeros = 0;  // zeros after the point before the first non-zero digit
    bool after_point = false;
    for (std::size_t i = 0; i < mantissa_end; ++i) {
        const char c = number[i];
        if (c == '.') {
            after_point = true;
        } else if (!after_point) {
            if (c != '0' || integer_length > 0) ++integer_length;
        } else if (integer_length == 0 && c == '0') {
            ++fraction_zeros;
        } else {
            break;
        }
    }
    const long long position = integer_length > 0 ? integer_length : -fraction_zeros;
    long long exponent = 0;
    bool negative = false;
    std::size_t i = mantissa_end + 1;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
        if (exponent < 1'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    return position + (negative ? -exponent : exponent) > 0;
}

}  // namespace

std::size_t convert_json_number(std::string_view run, double& value) {
    const number_shape shape = measure(run);
    if (shape.length == 0) return 0;
    std::string_view number = run.substr(0, shape.length);
    std::size_t mantissa_end = shape.mantissa_end;
    const bool negative = number.front() == '-';
    if (number.front() == '+' || negative) {
        number.remove_prefix(1);
        --mantissa_end;
    }
    double magnitude = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
    if (error == std::errc::result_out_of_range) {
        magnitude = overflows(number, mantissa_end) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return 0;
    }
    value = negative ? -magnitude : magnitude;
    return shape.length;
}
