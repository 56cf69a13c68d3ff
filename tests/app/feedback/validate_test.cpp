// The checks of a feedback draft, with the edge cases of its texts.
#include "src/feedback/validate.h"

#include <gtest/gtest.h>

#include <string>

#include "src/feedback/draft.h"

namespace {

namespace feedback = mirvo_app::feedback;
namespace json = support::json;

// Folds the result into one string, "ok" or the error text, so a single comparison covers both the
// outcome and the exact wording.
std::string checked(const json::Value& draft) {
  auto result = feedback::validate(draft);
  return result ? "ok" : result.error();
}

// The texts pass through feedback::draft first, so these cases test draft and validate together.
std::string checked(std::string_view message, std::string_view email) {
  return checked(feedback::draft(message, email, 0, "person", "main"));
}

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FeedbackValidate, TheMessageMustBeThereAndShort) {
  EXPECT_EQ(checked(" \t\u3000\n", ""), "Write a message first.");
  // These are 8000 bytes in UTF-8, so the limit of 4000 does not count bytes.
  EXPECT_EQ(checked(repeat("\u00e9", 4000), ""), "ok");
  EXPECT_EQ(checked(repeat("a", 4001), ""), "Keep the message to 4000 characters.");
  // Outside the Basic Multilingual Plane each character is two code units for a script.
  EXPECT_EQ(checked(repeat("\U0001F600", 2000), ""), "ok");
  // 4000 code points but 8000 UTF-16 code units: the limit counts units, and the 2000 above fill
  // it exactly.
  EXPECT_EQ(checked(repeat("\U0001F600", 4000), ""), "Keep the message to 4000 characters.");
  // Built without feedback::draft, so members can be missing or of the wrong type; validate still
  // has to answer.
  json::Value hand_made = json::Value::object();
  EXPECT_EQ(checked(hand_made), "Write a message first.");
  hand_made.set("message", 5);
  EXPECT_EQ(checked(hand_made), "Write a message first.");
  hand_made.set("message", "hi");
  EXPECT_EQ(checked(hand_made), "ok");  // no email member at all
  // An email that is not a string counts as none given, not as a bad address.
  hand_made.set("email", 3);
  EXPECT_EQ(checked(hand_made), "ok");
}

// Spaces around the address are dropped, but one inside refuses it, Unicode spaces included. It
// needs exactly one @ with text before it, and a domain with a dot that is neither first nor last.
TEST(FeedbackValidate, OnlyAPlainAddressPasses) {
  const std::string refused = "Enter a plain email address, or leave it blank.";
  struct Case {
    std::string email;
    bool plain;
  } cases[] = {
      {"  ", true},  // nothing left: null
      {"me@example.org", true},
      {" me@example.org\n", true},
      {"a@b.c", true},
      {"a.b@c.d.e", true},
      {"me.example.org", false},
      {"@example.org", false},
      {"me@example", false},
      {"me@.example", false},
      {"me@example.", false},
      {"me@exa@mple.org", false},
      {"m e@example.org", false},
      {"me\u00a0x@example.org", false},
      {"me@exam\u3000ple.org", false},
      {"me@exam\u2028ple.org", false},
      {repeat("a", 242) + "@example.org", true},  // 254 bytes
      {repeat("a", 243) + "@example.org", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checked("hello", c.email), c.plain ? "ok" : refused) << c.email;
}

}  // namespace
