// The kitty drag-and-drop protocol (OSC 72) through the stream and the handler: the metadata
// rules, queries, drag out refused, registrations and accept statuses in parts within their
// bound, data requests with and without offered items, and the events.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/simd/codepoint.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Vt;
using Events = std::vector<std::string>;
using DropState = terminal::kitty::DropState;

std::string dnd_b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
  return out;
}

// A command, ended by ST unless `bel`.
std::string dnd(std::string_view metadata, std::optional<std::string_view> payload = {}, bool bel = false) {
  std::string s = "\x1b]72;" + std::string(metadata);
  if (payload) s += ";" + std::string(*payload);
  return s + (bel ? "\x07" : "\x1b\\");
}

// A drag-and-drop terminal whose events are recorded by their number.
struct DndVt : Vt {
  DndVt() {
    handler().effects.dragAndDrop = [](terminal::stream_terminal::Handler& h, const terminal::stream_terminal::DragAndDropEvent& e) {
      static_cast<DndVt*>(h.embedder)->events.push_back("dnd " + std::to_string(e.code()));
    };
    handler().embedder = this;
  }
  DropState* drop() { return t().drop.get(); }
};

TEST(KittyDnd, QueriesAndDragOutAreAnswered) {
  DndVt vt;
  vt.write(dnd("t=q:i=5"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=q:i=5\x1b\\");
  vt.write(dnd("t=q", {}, true));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=q\x07");

  const std::string refused = "EPERM:drag out is not supported by this terminal";
  vt.write(dnd("t=P", {}, true));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=E:m=0;" + refused + "\x07");
  vt.write(dnd("t=p:i=7"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=E:i=7:m=0;" + refused + "\x1b\\");
  vt.write(dnd("t=o:x=0"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=E:m=0;" + refused + "\x1b\\");
  vt.write(dnd("t=o:x=2"));
  EXPECT_EQ(vt.take_replies(), "");
  // Kinds with nothing to do here.
  for (const char* kind : {"E", "M", "R", "e", "k"}) {
    vt.write(dnd(std::string("t=") + kind + ":i=1"));
    EXPECT_EQ(vt.take_replies(), "") << kind;
  }
  EXPECT_EQ(vt.take_events(), Events{});
  EXPECT_EQ(vt.drop(), nullptr);
}

TEST(KittyDnd, MetadataThatIsNotUnderstoodIsIgnored) {
  DndVt vt;
  for (const char* metadata : {"t=q:i=12345678901", "t=q:i=4294967296", "t=q:i=", "t=qq", "t=z", "t=q:z=1", "t=q::i=1",
                               ":t=q", "t=q:i=1x", "t=q:x=--1", "t=q:x=2147483648", "t=q:i=-1", "tt=q", "t", "i=5"}) {
    vt.write(dnd(metadata));
    EXPECT_EQ(vt.take_replies(), "") << metadata;
  }
  // A key given twice takes its last value; one ':' at the very end is accepted.
  vt.write(dnd("t=q:i=1:i=4294967295:"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=q:i=4294967295\x1b\\");
  vt.write(dnd("t=r:x=-2147483648:y=1"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=R:x=-2147483648:y=1:m=0;EINVAL:remote drop data is not supported\x1b\\");
}

TEST(KittyDnd, DataRequestsWithoutADrop) {
  DndVt vt;
  // Remote items are refused, `Y` before `y`; a data request carries the registered
  // identifier, none here.
  vt.write(dnd("t=r:x=3:Y=-2:i=9"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=R:x=3:Y=-2:m=0;EINVAL:remote drop data is not supported\x1b\\");
  vt.write(dnd("t=r:x=3:y=4:Y=-2"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=R:x=3:Y=-2:m=0;EINVAL:remote drop data is not supported\x1b\\");
  vt.write(dnd("t=r:x=1"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=R:x=1:m=0;ENOENT:no drop data available\x1b\\");
  vt.write(dnd("t=r:x=0"));  // no drop to end
  EXPECT_EQ(vt.take_replies(), "");

  vt.write(dnd("t=a:i=6", "text/plain"));
  vt.write(dnd("t=r:x=1:i=2", {}, true));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=R:x=1:i=6:m=0;ENOENT:no drop data available\x07");
  EXPECT_EQ(vt.take_events(), Events{"dnd 0"});
}

TEST(KittyDnd, RegistrationsComeInPartsWithinTheirBound) {
  DndVt vt;
  vt.write(dnd("t=a:x=1", "ignored"));
  EXPECT_EQ(vt.drop(), nullptr);
  // Three parts: the later ones need neither `t` nor `i`, and one event ends them.
  vt.write(dnd("t=a:i=3:m=1", "text/plain "));
  EXPECT_EQ(vt.take_events(), Events{});
  vt.write(dnd("m=1", "text/uri-list "));
  vt.write(dnd("t=q:i=8", "image/png"));  // a further part: its own keys do not count
  EXPECT_EQ(vt.take_replies(), "");
  ASSERT_NE(vt.drop(), nullptr);
  EXPECT_EQ(vt.drop()->registration, "text/plain text/uri-list image/png");
  EXPECT_EQ(vt.drop()->id, 3u);
  EXPECT_EQ(vt.take_events(), Events{"dnd 0"});
  vt.write(dnd("t=q"));  // no longer a part of the registration
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=q\x1b\\");

  // A new registration replaces the text; a part that would pass the bound is dropped whole,
  // and the registration it ends raises nothing.
  vt.write(dnd("t=a:i=4", std::string(DropState::max_text, 'a')));
  EXPECT_EQ(vt.drop()->registration.size(), DropState::max_text);
  EXPECT_EQ(vt.take_events(), Events{"dnd 0"});
  vt.write(dnd("t=a:m=1", std::string(DropState::max_text - 1, 'b')));
  vt.write(dnd("m=0", "cc"));
  EXPECT_EQ(vt.drop()->registration, std::string(DropState::max_text - 1, 'b'));
  EXPECT_EQ(vt.take_events(), Events{});

  // A full reset forgets only a command in parts.
  vt.write(dnd("t=a:i=5:m=1", "x"));
  vt.write("\x1b" "c");
  vt.write(dnd("t=q:i=1"));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=q:i=1\x1b\\");
  ASSERT_NE(vt.drop(), nullptr);
  EXPECT_EQ(vt.drop()->registration, "x");

  // Unregistering ends the state.
  vt.write(dnd("t=A"));
  EXPECT_EQ(vt.drop(), nullptr);
  EXPECT_EQ(vt.take_events(), Events{"dnd 0"});
  vt.write(dnd("t=A"));
  EXPECT_EQ(vt.take_events(), Events{});
}

TEST(KittyDnd, AcceptStatusesAreSplitIntoTypeNames) {
  DndVt vt;
  vt.write(dnd("t=m:o=1", "text/plain"));  // no drop target: ignored
  EXPECT_EQ(vt.drop(), nullptr);
  vt.write(dnd("t=a", "text/plain"));
  vt.take_events();
  vt.write(dnd("t=m:o=2:m=1", "text/plain te"));
  EXPECT_TRUE(vt.drop()->accept_collecting);
  vt.write(dnd("m=0", "xt/html"));
  EXPECT_EQ(vt.drop()->accept, std::string("text/plain\0text/html\0", 21));
  EXPECT_EQ(vt.drop()->accept_operation, 2);
  EXPECT_FALSE(vt.drop()->accept_collecting);
  EXPECT_EQ(vt.take_events(), Events{"dnd 1"});
  // An operation other than 1 or 2 counts as 0; a part over the bound keeps it collecting.
  vt.write(dnd("t=m:o=3:m=1", "a"));
  vt.write(dnd("t=m", std::string(DropState::max_text, 'b')));
  EXPECT_EQ(vt.drop()->accept_operation, 0);
  EXPECT_TRUE(vt.drop()->accept_collecting);
  EXPECT_EQ(vt.take_events(), Events{});
  vt.write(dnd("t=m", "c"));
  EXPECT_EQ(vt.drop()->accept, std::string("ac\0", 3));
  EXPECT_EQ(vt.take_events(), Events{"dnd 1"});
}

TEST(KittyDnd, OfferedItemsAreSentInPiecesUntilTheDropEnds) {
  DndVt vt;
  vt.write(dnd("t=a:i=11", "text/plain"));
  vt.write(dnd("t=m:o=1", "text/plain"));
  vt.take_events();
  // What a host would offer.
  std::string data(7000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  vt.drop()->items = {{"text/plain", "one"}, {"application/octet-stream", data}};
  vt.drop()->drag_data = {"text/plain"};
  vt.drop()->drop_in_progress = true;

  vt.write(dnd("t=r:x=2:i=99"));
  const std::string start = "\x1b]72;t=r:x=2:i=11";
  EXPECT_EQ(vt.replies.size(), 1u) << "one write for the whole answer";
  EXPECT_EQ(vt.take_replies(), start + ":m=1;" + dnd_b64(data.substr(0, 3072)) + "\x1b\\" + start + ":m=1;" +
                                   dnd_b64(data.substr(3072, 3072)) + "\x1b\\" + start + ":m=0;" + dnd_b64(data.substr(6144)) +
                                   "\x1b\\" + start + "\x1b\\");
  vt.write(dnd("t=r:x=1", {}, true));
  EXPECT_EQ(vt.take_replies(), "\x1b]72;t=r:x=1:i=11:m=0;" + dnd_b64("one") + "\x07\x1b]72;t=r:x=1:i=11\x07");
  for (const char* x : {"3", "-1"}) {
    vt.write(dnd(std::string("t=r:x=") + x));
    EXPECT_EQ(vt.take_replies(), std::string("\x1b]72;t=R:x=") + x + ":i=11:m=0;ENOENT:drop data request index out of bounds\x1b\\");
  }
  EXPECT_EQ(vt.take_events(), Events{});

  // The end of the drop releases what was offered and the accept status.
  vt.write(dnd("t=r:o=2"));
  EXPECT_EQ(vt.take_replies(), "");
  EXPECT_EQ(vt.take_events(), Events{"dnd 4"});
  EXPECT_TRUE(vt.drop()->items.empty());
  EXPECT_TRUE(vt.drop()->drag_data.empty());
  EXPECT_TRUE(vt.drop()->accept.empty());
  EXPECT_FALSE(vt.drop()->accept_present || vt.drop()->drop_in_progress);
  EXPECT_EQ(vt.drop()->registration, "text/plain");
  // A second end, with no drop in progress, raises nothing.
  vt.write(dnd("t=r:x=0"));
  EXPECT_EQ(vt.take_events(), Events{});
}

}  // namespace
