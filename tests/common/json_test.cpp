#include "common/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

bool parse(std::string_view text, json_value& out) {
    return parse_json(text.data(), text.size(), out);
}

json_value parsed(std::string_view text) {
    json_value value;
    EXPECT_TRUE(parse(text, value)) << text;
    return value;
}

std::string nested_arrays(int depth, std::string_view inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReader, ReadsAManifestLikeDocument) {
    const json_value doc = parsed(R"( {
        "version": "1.2.3", "size": 1024, "files": [
            {"path": "torvale3d.exe", "sha256": "ab", "optional": false},
            {"path": "data\\pictures.pack", "size": 5e3, "tags": [], "extra": null}
        ],
        "windows": {"launcher": {"sha256": "cd"}}
    } )");
    EXPECT_EQ(doc.kind, json_kind::object);
    EXPECT_STREQ(doc.text_or("version", ""), "1.2.3");
    EXPECT_EQ(doc.number_or("size", -1), 1024);
    ASSERT_EQ(doc.member("files").items.size(), 2u);
    const json_value& second = doc.member("files").items[1];
    EXPECT_STREQ(second.text_or("path", ""), "data\\pictures.pack");
    EXPECT_EQ(second.number_or("size", 0), 5000);
    EXPECT_EQ(second.member("tags").kind, json_kind::array);
    EXPECT_EQ(second.member("extra").kind, json_kind::null);
    EXPECT_EQ(doc.member("files").items[0].member("optional").kind, json_kind::boolean);
    EXPECT_FALSE(doc.member("files").items[0].member("optional").truthy());
    EXPECT_STREQ(doc.member("windows").member("launcher").text_or("sha256", ""), "cd");
    // Members keep document order in parallel sequences.
    ASSERT_EQ(doc.keys.size(), 4u);
    EXPECT_EQ(doc.keys[2], "files");
    EXPECT_EQ(doc.items[2].kind, json_kind::array);
}

TEST(JsonReader, KindNumbersAreFixed) {
    EXPECT_EQ(static_cast<int>(parsed("null").kind), 0);
    EXPECT_EQ(static_cast<int>(parsed("false").kind), 1);
    EXPECT_EQ(static_cast<int>(parsed("7").kind), 2);
    EXPECT_EQ(static_cast<int>(parsed("\"\"").kind), 3);
    EXPECT_EQ(static_cast<int>(parsed("[]").kind), 4);
    EXPECT_EQ(static_cast<int>(parsed("{}").kind), 5);
}

TEST(JsonReader, RejectsMalformedDocuments) {
    const char* const bad[] = {
        "",
        " \t\r\n",
        "[1,2,]",
        "{\"a\":1,}",
        "[1 2]",
        "[",
        "]",
        "{",
        "{\"a\"}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{a:1}",
        "{1:1}",
        "[1,,2]",
        "[,]",
        "\"abc",
        "\"abc\\",
        "tru",
        "nul",
        "falsey",
        "nulls",
        "true false",
        "{} {}",
        "\xEF\xBB\xBF{}",
        "\v1",
        "'a'",
        "[1]x",
        "\"\\u12\"",
        "\"\\u12g4\"",
        "\"\\uD83D\\u12\"",
        "NaN",
        "Infinity",
        "-",
        "e5",
        "0x10",
        ".",
        "{\"a\":1 \"b\":2}",
        "[1:2]",
        "{\"a\",1}",
    };
    for (const char* text : bad) {
        json_value value;
        value.kind = json_kind::string;
        value.text = "left over";
        EXPECT_FALSE(parse(text, value)) << text;
        EXPECT_EQ(value.kind, json_kind::null) << text;
        EXPECT_TRUE(value.text.empty() && value.items.empty() && value.keys.empty()) << text;
    }
}

TEST(JsonReader, FailedParseLeavesNothingBehind) {
    json_value value;
    EXPECT_FALSE(parse("{\"a\":[1,2,{\"b\":\"c\"}],\"d\":", value));
    EXPECT_EQ(value.kind, json_kind::null);
    EXPECT_TRUE(value.items.empty());
    EXPECT_TRUE(value.keys.empty());
    EXPECT_FALSE(parse_json(nullptr, 0, value));
    EXPECT_FALSE(parse_json(nullptr, 5, value));
}

TEST(JsonReader, EmptyContainersAndWhitespace) {
    const json_value object = parsed("  {}  ");
    EXPECT_EQ(object.kind, json_kind::object);
    EXPECT_TRUE(object.truthy());
    const json_value array = parsed("\t[ \r\n ]\n");
    EXPECT_EQ(array.kind, json_kind::array);
    EXPECT_TRUE(array.truthy());
    const json_value spaced = parsed("{ \"a\" : [ 1 , true ] , \"b\" : { } }");
    EXPECT_EQ(spaced.member("a").items.size(), 2u);
    EXPECT_EQ(spaced.member("b").kind, json_kind::object);
}

TEST(JsonReader, LiteralsAreJudgedByWhatFollows) {
    EXPECT_TRUE(parsed("true").flag);
    EXPECT_FALSE(parsed("false").flag);
    const json_value list = parsed("[true,false,null]");
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_TRUE(list.items[0].flag);
    EXPECT_EQ(list.items[1].kind, json_kind::boolean);
    EXPECT_EQ(list.items[2].kind, json_kind::null);
}

TEST(JsonReader, DepthLimit) {
    const json_value deep = parsed(nested_arrays(64, "1"));
    const json_value* inner = &deep;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(inner->items.size(), 1u);
        inner = &inner->items[0];
    }
    EXPECT_EQ(inner->number, 1);

    json_value value;
    EXPECT_FALSE(parse(nested_arrays(65, "1"), value));
    EXPECT_TRUE(parse(nested_arrays(65, ""), value));
    EXPECT_FALSE(parse(nested_arrays(66, ""), value));
    EXPECT_FALSE(parse(nested_arrays(100000, ""), value));  // bounded recursion, no stack overflow

    std::string objects;
    for (int i = 0; i < 64; ++i) objects += "{\"k\":";
    objects += "0";
    objects += std::string(64, '}');
    EXPECT_TRUE(parse(objects, value));
    EXPECT_FALSE(parse("{\"k\":" + objects + "}", value));
}

TEST(JsonReader, StringEscapes) {
    struct escape_case {
        std::string_view json;
        std::string_view text;
    };
    const escape_case cases[] = {
        {R"("\q")", "q"},
        {R"("\/")", "/"},
        {R"("\"\\")", "\"\\"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\u007F\u0080\u07FF\u0800\uFFFF")", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("\uD83D")", "\xED\xA0\xBD"},
        {R"("\uD83Dx")", "\xED\xA0\xBDx"},
        {R"("\uD83D\n")", "\xED\xA0\xBD\n"},
        {R"("\uDE00")", "\xED\xB8\x80"},
        {R"("a\u0000b")", std::string_view("a\0b", 3)},
        {"\"raw\x01\t\xC3\xA9\xFF\"", "raw\x01\t\xC3\xA9\xFF"},  // not validated, kept as they are
    };
    for (const auto& c : cases) {
        const json_value value = parsed(c.json);
        EXPECT_EQ(value.kind, json_kind::string) << c.json;
        EXPECT_EQ(value.text, c.text) << c.json;
    }
}

TEST(JsonReader, StringWithNulReadsUpToIt) {
    const json_value doc = parsed(R"({"a":"a\u0000b"})");
    EXPECT_EQ(doc.member("a").text.size(), 3u);
    EXPECT_EQ(std::string(doc.text_or("a", "default")), "a");
}

TEST(JsonReader, ObjectKeysDecodeEscapesAndDuplicatesAreKept) {
    const json_value doc = parsed(R"({"a":1,"a":2,"\u0062":3,"":4,"":5})");
    EXPECT_EQ(doc.keys.size(), 5u);
    EXPECT_EQ(doc.number_or("a", 0), 1);
    EXPECT_EQ(doc.items[1].number, 2);
    EXPECT_EQ(doc.number_or("b", 0), 3);
    EXPECT_EQ(doc.number_or("", 0), 4);
    EXPECT_EQ(doc.number_or("A", -1), -1);  // names are compared byte for byte
    EXPECT_EQ(doc.number_or("a ", -1), -1);
}

TEST(JsonAccessors, MissingOrMistypedMembersGiveDefaults) {
    const json_value doc = parsed(R"({"n":"12","b":true,"z":null,"t":7,"s":"x","list":[{"a":1}]})");
    EXPECT_EQ(doc.number_or("n", -1), -1);
    EXPECT_EQ(doc.number_or("b", -1), -1);
    EXPECT_EQ(doc.number_or("z", -1), -1);
    EXPECT_EQ(doc.number_or("missing", -1), -1);
    EXPECT_EQ(doc.number_or("t", -1), 7);
    const char* fallback = "fallback";
    EXPECT_EQ(doc.text_or("t", fallback), fallback);
    EXPECT_EQ(doc.text_or("missing", fallback), fallback);
    EXPECT_STREQ(doc.text_or("s", fallback), "x");

    // Lookups on anything but an object, chained or not, reach the shared null value.
    EXPECT_EQ(&doc.member("list").member("a"), &null_value);
    EXPECT_EQ(&doc.member("s").member("a"), &null_value);
    EXPECT_EQ(&doc.member("missing").member("deeper").member("still"), &null_value);
    EXPECT_EQ(&null_value.member("x"), &null_value);
    EXPECT_STREQ(doc.member("list").text_or("a", ""), "");
    EXPECT_TRUE(null_value.items.empty());
    int visited = 0;
    for ([[maybe_unused]] const json_value& item : doc.member("missing").items) ++visited;
    EXPECT_EQ(visited, 0);
}

TEST(JsonAccessors, Truthiness) {
    struct truth_case {
        std::string_view json;
        bool truthy;
    };
    const truth_case cases[] = {
        {"null", false}, {"false", false}, {"true", true},  {"0", false}, {"-0", false}, {"0.5", true},
        {"-1", true},    {"\"\"", false},  {"\"0\"", true}, {"[]", true}, {"{}", true},  {"[false]", true},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.json).truthy(), c.truthy) << c.json;
    EXPECT_FALSE(json_value{}.truthy());
}

TEST(JsonValue, DefaultIsNullAndEmpty) {
    const json_value value;
    EXPECT_EQ(value.kind, json_kind::null);
    EXPECT_FALSE(value.flag);
    EXPECT_EQ(value.number, 0);
    EXPECT_TRUE(value.text.empty() && value.items.empty() && value.keys.empty());
}

}  // namespace
