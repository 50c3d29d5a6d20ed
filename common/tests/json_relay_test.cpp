/*
 * Checks the JSON parsers' key order, nesting limit and error texts, and how a relay address is
 * picked from the environment and turned into an HTTP base.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json_reader.h"
#include "common/relay_address.h"

namespace quatrane::common {
namespace {

// Builds pure nesting with nothing in the innermost pair: nested(2) gives [[]], so the depth
// equals the number of brackets opened.
std::string nested(int depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonReader, AcceptsOrdinaryTextAndKeepsKeyOrder) {
  auto value = parse_json_ordered(R"({"z": 1, "a": [1, {"b": null}]})");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->dump(), R"({"z":1,"a":[1,{"b":null}]})");
}

TEST(JsonReader, DepthLimitIsExactAndRefusesHugeNesting) {
  EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH)));
  std::string error;
  EXPECT_FALSE(parse_json(nested(MAX_JSON_DEPTH + 1), &error));
  EXPECT_NE(error.find("nesting"), std::string::npos);
  // Deep enough to overflow the stack if a tree were built or destroyed recursively.
  std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_FALSE(parse_json_ordered(deep, &error));
}

TEST(JsonReader, BadTextNamesTheParserError) {
  // Empty text, an unclosed object, a trailing comma, a missing colon and a cut-off word must each
  // fail and fill the error.
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul"}) {
    std::string error;
    EXPECT_FALSE(parse_json(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(RelayAddress, EnvironmentOverridesOnlyWhenNotEmpty) {
  auto env_with = [](std::optional<std::string> v) { return [v](const char*) { return v; }; };
  EXPECT_EQ(internet_url_from_env(env_with(std::nullopt)), DEFAULT_INTERNET_URL);
  // An empty variable counts as unset, so the default address stands.
  EXPECT_EQ(internet_url_from_env(env_with(std::string())), DEFAULT_INTERNET_URL);
  EXPECT_EQ(internet_url_from_env(env_with(std::string("wss://relay.example:443"))),
            "wss://relay.example:443");
}

TEST(RelayAddress, HttpBaseReplacesTheFirstSchemeOnly) {
  EXPECT_EQ(relay_http_base("wss://relay.example"), "https://relay.example");
  EXPECT_EQ(relay_http_base("ws://127.0.0.1:8765"), "http://127.0.0.1:8765");
  EXPECT_EQ(relay_http_base("wss://a/ws://b"), "https://a/http://b");
}

}  // namespace
}  // namespace quatrane::common
