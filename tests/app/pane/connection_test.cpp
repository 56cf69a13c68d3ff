// A pane's connection against the scripted fake core: attaching, the acknowledgements and the
// emulator's replies frame by frame, ends and losses, attach failures, titles, and when output
// redraws the pane (on the virtual clock).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "src/terminal/terminal_view.h"
#include "tests/app/pane/pane_fixture.h"
#include "zoda/app/context.h"

namespace mirvo_app::terminal {
namespace {

using pane_test::failure;
using pane_test::PaneTest;
using pane_test::reply;
using zoda::App;
using zoda::Entity;


// Puts the window's frame counter back.
struct RestoreFrame {
  // Taken when the fixture is built, so a test may set FRAME to whatever it likes without the
  // number leaking into the tests that run after it.
  uint64_t saved = FRAME;
  ~RestoreFrame() { FRAME = saved; }
};

// Two ways lead to a view here. Attach goes through the scripted core from request to channel,
// while pump_view lets that request fail and then hands items straight to the view's pump. Either
// way the view's events land in one list as words, and sent_on shows what reached the core, each
// frame as its kind, a blank and the escaped payload.
class ConnectionTest : public PaneTest {
 protected:
  // Returns before the attach request has gone out, so a test can still change the view first and
  // must use run_until to see the outcome. The address is the same for each view, "t-1", which is
  // also the title a view shows until the program sets one.
  Entity<TerminalView> attach(std::shared_ptr<mrc::Core> core, uint16_t cols = 80, uint16_t rows = 24) {
    Entity<TerminalView> view = t.update([&](App& app) {
      return app.new_entity<TerminalView>(
          [&](TerminalView::Context& cx) { return TerminalView::attach(core, "t-1", cols, rows, cx); });
    });
    // The subscription has to be kept: the listener that fills events lives only as long as its
    // entry in events_.
    events_.push_back(t.update([&](App& app) {
      return app.subscribe<TerminalEvent>(view, [this](Entity<TerminalView>, const TerminalEvent& e, App&) {
        // The words depend on the order of the alternatives in the event variant. Reordering those
        // would turn "changed" into "ended" here without a compile error.
        events.push_back(e.event.index() == 0 ? "changed" : e.event.index() == 1 ? "ended" : "other");
      });
    }));
    return view;
  }

  template <class F>
  auto read(const Entity<TerminalView>& view, F f) {
    return t.read([&](const App& app) { return f(view.read(app)); });
  }
  template <class F>
  auto update(const Entity<TerminalView>& view, F f) {
    return t.update([&](App& app) { return view.update(app, f); });
  }

  // Empty before an attach has succeeded, and again after an end or a loss, so it doubles as the
  // sign that a view is connected.
  std::optional<uint32_t> channel(const Entity<TerminalView>& view) {
    return read(view, [](const TerminalView& v) { return v.grid->borrow()->channel; });
  }

  // How many attach requests reached the core.
  size_t attaches() const {
    size_t n = 0;
    // Requests travel as JSON on channel 0. The comparison adds 0 or 1 for each frame, and the
    // count runs from the last clear_log, which is why tests with several cores clear the log
    // between them.
    for (const std::string& frame : sent_on(0)) n += frame.find(R"("method":"terminal.attach")") != std::string::npos;
    return n;
  }

  // A view whose attach failed and that is then given `channel` by hand, for feeding the pump
  // directly.
  Entity<TerminalView> pump_view(std::shared_ptr<mrc::Core> core, uint32_t channel_number) {
    // The core must be scripted to refuse the attach with an error that ends the view, as
    // failing_attach does. A refusal that counts as a loss sets lost instead of ended, and the
    // wait below would not be met.
    Entity<TerminalView> view = attach(core);
    run_until([&] { return read(view, [](const TerminalView& v) { return v.ended.has_value(); }); });
    update(view, [&](TerminalView& v, TerminalView::Context&) {
      // With the end cleared and a channel number set by hand, the pump treats the view as
      // connected. No attach succeeded, so no focus state was sent, and all that sent_on shows for
      // this channel comes from the pump itself.
      v.ended.reset();
      v.grid->borrow_mut()->channel = channel_number;
    });
    // Whatever the failed attach announced is dropped, so tests compare only the events their own
    // items cause.
    events.clear();
    return view;
  }

  // The batch is taken by value, so items the pump leaves queued are lost to the caller. A test
  // that looks at the remainder calls the view's pump with its own deque instead.
  Pump pump(const Entity<TerminalView>& view, std::deque<mrc::Stream> items) {
    return update(view, [&](TerminalView& v, TerminalView::Context& cx) { return v.pump(items, cx); });
  }

  std::vector<std::string> events;
  // Cleared by a test that wants to let go of a view early; otherwise the subscriptions last as
  // long as the fixture.
  std::vector<zoda::Subscription> events_;
};

mrc::Stream bytes(std::string data) { return mrc::Stream{mrc::Stream::Bytes{std::move(data)}}; }

// The error carries no kind, so the view ends with its message rather than counting as lost, which
// is the state pump_view waits for. The core then goes on serving, so later acknowledgements still
// have somewhere to go.
const std::string failing_attach = "on terminal.attach " + failure(R"({"code":1,"message":"nope"})") + "\nserve";

// A pane that has not been laid out yet may ask for no cells at all. The size is raised to 2 by 1
// before the emulator is made, and the request must name that raised size, or the core and the
// emulator would wrap lines differently.
TEST_F(ConnectionTest, AttachAtZeroByZeroMakesATwoByOneEmulatorAndAsksForThatSize) {
  auto core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
  ASSERT_TRUE(core);
  Entity<TerminalView> view = attach(core, 0, 0);
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.grid->borrow()->vt->cols; }), 2);
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.grid->borrow()->vt->rows; }), 1);
  // The emulator exists as soon as attach returns, but the request is sent later, so only the
  // request has to be waited for.
  run_until([&] { return attaches() == 1; });
  EXPECT_NE(sent_on(0)[0].find(R"("cols":2,"rows":1,"history":2000,"display":{"fg":)"), std::string::npos)
      << sent_on(0)[0];
}

TEST_F(ConnectionTest, EachChunkIsAcknowledgedInOrderAfterItWasFed) {
  // The script answers the first attach with channel 5 and then writes three output chunks of 10,
  // 20 and 30 bytes. Their different lengths make each acknowledgement recognisable in the log.
  auto core = connected(std::string(pane_test::hello_plain) +
                        "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5,"terminal":{"title":"\u280b npm install"}})") +
                        "\nframe 5 0 " + std::string(10, 'a') + "\nframe 5 0 " + std::string(20, 'b') +
                        "\nframe 5 0 " + std::string(30, 'c') + "\nserve");
  ASSERT_TRUE(core);
  Entity<TerminalView> view = attach(core);
  run_until([&] { return sent_on(5).size() >= 4; });
  // Kind 4 is the focus state and kind 1 an acknowledgement, whose payload is the chunk's length
  // as four bytes, lowest first: 10 is shown as \n, 20 as \x14 and 30 as \x1e, each followed by
  // three zero bytes.
  EXPECT_EQ(sent_on(5), (std::vector<std::string>{"4 \\x00", "1 \\n\\x00\\x00\\x00", "1 \\x14\\x00\\x00\\x00",
                                                  "1 \\x1e\\x00\\x00\\x00"}))
      << "the focus state once after the attach, then one acknowledgement per chunk";
  EXPECT_EQ(channel(view), 5u);
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.title; }), "npm install");
  // The one event belongs to the title that came with the attach reply. Chunks that set no title
  // raise none.
  EXPECT_EQ(events, (std::vector<std::string>{"changed"}));
  EXPECT_FALSE(read(view, [](const TerminalView& v) { return v.lost; }));
}

// The chunk ESC [ c asks a terminal to identify itself, and the emulator's answer has to go back
// to the program. It travels as kind 6 only if the core's greeting offers automatic input and the
// attach reply grants it; if either is missing it goes as kind 0, the kind typed keys use.
TEST_F(ConnectionTest, RepliesGoAsAutomaticInputOnlyWhereBothSidesAgreed) {
  struct Case {
    const char* hello;
    const char* granted;
    const char* chunk;
    const char* expected_kind;  // none: no reply frame at all
  };
  // The first three cases vary the greeting and the grant, one at a time. The last has both in
  // place but sends text that asks nothing, so only the focus state and the acknowledgement may
  // appear.
  const Case cases[] = {
      {pane_test::hello_automatic, "true", "\\x1b[c", "6"},
      {pane_test::hello_automatic, "false", "\\x1b[c", "0"},
      {pane_test::hello_plain, "true", "\\x1b[c", "0"},
      {pane_test::hello_automatic, "true", "plain text", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk + std::string(" granted ") + c.granted);
    // Every case uses channel 7, so frames left from the case before would be counted as this
    // one's.
    clear_log();
    auto core = connected(std::string(c.hello) + "\nawait terminal.attach\nreply terminal.attach " +
                          reply(std::string(R"({"channel":7,"automatic_input":)") + c.granted + "}") +
                          "\nframe 7 0 " + c.chunk + "\nserve");
    ASSERT_TRUE(core);
    Entity<TerminalView> view = attach(core);
    run_until([&] { return sent_on(7).size() >= 2; });
    // Two frames arrive in every case. Settling gives a third one time to reach the log, without
    // which the case that expects no reply could pass too early.
    settle(*core);
    const std::vector<std::string> frames = sent_on(7);
    ASSERT_GE(frames.size(), 2u);
    // The acknowledgement goes out before the reply: frame 0 is the focus state, frame 1 the
    // acknowledgement and frame 2, if there is one, the reply.
    EXPECT_TRUE(frames[1].starts_with("1 ")) << frames[1];
    if (c.expected_kind) {
      ASSERT_EQ(frames.size(), 3u);
      EXPECT_TRUE(frames[2].starts_with(std::string(c.expected_kind) + " \\x1b[?")) << frames[2];
    } else {
      EXPECT_EQ(frames.size(), 2u);
    }
    t.update([&](App&) {});
  }
}

// The end arrives as a JSON frame of kind 2. A reason in it is kept as the text of the end, and
// such a view ignores reattach; an empty object gives the plain word "ended" and leaves the view
// free to connect again.
TEST_F(ConnectionTest, AnEndWithAReasonStaysEndedAndABareEndReconnects) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5})") + "\nframe 5 0 bye\nframe 5 2 {\"reason\":\"exited\"}\nserve");
  ASSERT_TRUE(core);
  Entity<TerminalView> view = attach(core);
  run_until([&] { return read(view, [](const TerminalView& v) { return v.ended.has_value(); }); });
  EXPECT_EQ(read(view, [](const TerminalView& v) { return *v.ended; }), "exited");
  EXPECT_EQ(events, (std::vector<std::string>{"ended"}));
  EXPECT_EQ(channel(view), std::nullopt);
  settle(*core);
  // The three bytes of "bye" were acknowledged although the end followed right behind them.
  EXPECT_EQ(sent_on(5), (std::vector<std::string>{"4 \\x00", "1 \\x03\\x00\\x00\\x00"}));
  update(view, [&](TerminalView& v, TerminalView::Context& cx) { v.reattach(core, cx); });
  // Lets anything the reattach might have queued run first, so that a count of one means no
  // request was made, not that it was still waiting.
  t.run_until_parked();
  EXPECT_EQ(attaches(), 1u) << "an exited terminal does not come back";

  // The second half reuses channel 5 and counts attach requests from zero, so the frames of the
  // exited terminal have to go.
  clear_log();
  auto bare = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5})") + "\nframe 5 2 {}\non terminal.attach " + reply(R"({"channel":6})") +
                        "\nserve");
  ASSERT_TRUE(bare);
  Entity<TerminalView> again = attach(bare);
  run_until([&] { return read(again, [](const TerminalView& v) { return v.ended.has_value(); }); });
  EXPECT_EQ(read(again, [](const TerminalView& v) { return *v.ended; }), "ended");
  update(again, [&](TerminalView& v, TerminalView::Context& cx) { v.reattach(bare, cx); });
  run_until([&] { return channel(again) == 6u; });
  // One request from the first attach and one from the reattach. The new channel also takes back
  // the end, as the next check shows.
  EXPECT_EQ(attaches(), 2u);
  EXPECT_FALSE(read(again, [](const TerminalView& v) { return v.ended.has_value(); }));
}

// A stream that simply stops is a lost connection, unlike the JSON item by which the core says
// that the terminal ended. The pump gives up at that point: what came before counts, what stands
// behind it is not fed.
TEST_F(ConnectionTest, ALostItemStopsFeedingTheRestOfTheBatch) {
  auto core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
  ASSERT_TRUE(core);
  Entity<TerminalView> view = pump_view(core, 9);
  std::deque<mrc::Stream> items;
  EXPECT_EQ(pump(view, {bytes("\x1b]0;first\x07"), mrc::Stream{mrc::Stream::End{}}, bytes("\x1b]0;second\x07")}),
            Pump::Stop);
  EXPECT_TRUE(read(view, [](const TerminalView& v) { return v.lost; }));
  EXPECT_EQ(channel(view), std::nullopt);
  EXPECT_TRUE(events.empty()) << "a loss is no end";
  // Taking the title straight from the emulator tells how far the feeding went. Had the chunk
  // behind the loss been fed, this would be "second"; had the pump passed the title on to the
  // view, nothing would be left to take.
  EXPECT_EQ(update(view, [](TerminalView& v, TerminalView::Context&) { return v.grid->borrow_mut()->vt->take_title(); }),
            std::optional<std::string>("first"))
      << "the title was not handed out, and the second chunk never reached the emulator";
  settle(*core);
  EXPECT_EQ(sent_on(9).size(), 1u) << "only the first chunk was acknowledged";
}

// Here the terminal ended but its last output may stand behind the end in the same batch, and the
// user should still see it. The channel is gone by then, so nothing can be sent back for it.
TEST_F(ConnectionTest, OutputAfterTheEndOfABatchIsFedButNeitherAcknowledgedNorAnswered) {
  auto core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
  ASSERT_TRUE(core);
  Entity<TerminalView> view = pump_view(core, 9);
  support::json::Value end = support::json::Value::object();
  end.set("reason", "killed");
  // The late chunk both asks the terminal to identify itself and sets a title: the title proves
  // that it was fed, and the query would cause a reply if a channel were left.
  EXPECT_EQ(pump(view, {mrc::Stream{mrc::Stream::Json{end}}, bytes("\x1b[c\x1b]0;late\x07")}), Pump::Stop);
  EXPECT_EQ(read(view, [](const TerminalView& v) { return *v.ended; }), "killed");
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.title; }), "late");
  // The end is announced after the rest of the batch was fed, so the title change comes first
  // although its chunk stood second.
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "ended"}));
  settle(*core);
  EXPECT_TRUE(sent_on(9).empty());
  EXPECT_FALSE(read(view, [](const TerminalView& v) { return v.grid->borrow()->vt->shared->replies.empty(); }))
      << "the reply stays queued";
}

TEST_F(ConnectionTest, AttachFailuresAreLossesEndsOrErrorsAnnouncedOnlyOnAReattach) {
  // The events are listed separately for the opening attach and for a later reattach, because the
  // same refusal may be silent the first time and announced the second.
  struct Case {
    std::string script;
    bool lost;
    std::optional<std::string> ended;
    std::vector<std::string> first_events;
    std::vector<std::string> reattach_events;
  };
  const std::string unavailable = failure(R"({"code":1,"message":"busy","data":{"kind":"unavailable"}})");
  const std::string finished = failure(R"({"code":1,"message":"done","data":{"kind":"finished"}})");
  const std::string other = failure(R"({"code":1,"message":"no such terminal","data":{"hint":"list them"}})");
  // An unavailable core or one that dies is a loss and raises no event. A finished terminal ends
  // and says so at once. Other errors end the view with the method, the message and the hint in
  // brackets; that end stays quiet on the first attach and raises "ended" on a reattach. Scripts
  // that are asked twice hold two answers.
  const Case cases[] = {
      {"on terminal.attach " + unavailable + "\non terminal.attach " + unavailable + "\nserve", true, std::nullopt, {}, {}},
      {"die", true, std::nullopt, {}, {}},
      {"on terminal.attach " + finished + "\nserve", false, "finished", {"ended"}, {}},
      {"on terminal.attach " + other + "\non terminal.attach " + other + "\nserve", false,
       "terminal.attach: no such terminal (list them)", {}, {"ended"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto core = connected(std::string(pane_test::hello_plain) + "\n" + c.script);
    ASSERT_TRUE(core);
    events.clear();
    Entity<TerminalView> view = attach(core);
    run_until([&] { return read(view, [](const TerminalView& v) { return v.lost || v.ended; }); });
    EXPECT_EQ(read(view, [](const TerminalView& v) { return v.lost; }), c.lost);
    EXPECT_EQ(read(view, [](const TerminalView& v) { return v.ended; }), c.ended);
    EXPECT_EQ(events, c.first_events);
    EXPECT_EQ(channel(view), std::nullopt);
    // A finished terminal has ended for good, and its script holds only one answer, so there is no
    // reattach to look at.
    if (c.ended == "finished") continue;
    events.clear();
    update(view, [&](TerminalView& v, TerminalView::Context& cx) { v.reattach(core, cx); });
    run_until([&] { return read(view, [](const TerminalView& v) { return v.lost || v.ended; }); });
    EXPECT_EQ(events, c.reattach_events);
  }
}

// The view passes through three cores: one that shows output, one that does not know the terminal,
// and one that does. Comparing the emulator's address tells whether the screen was kept or
// replaced.
TEST_F(ConnectionTest, AReattachKeepsTheLastScreenUntilTheNewChannelIsThere) {
  auto first = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                         reply(R"({"channel":5})") + "\nframe 5 0 hello\nserve");
  ASSERT_TRUE(first);
  Entity<TerminalView> view = attach(first);
  run_until([&] { return channel(view) == 5u; });
  // Used only for comparing addresses and never read through, since the view may replace the
  // emulator later on.
  const vt::Vt* shown = read(view, [](const TerminalView& v) { return v.grid->borrow()->vt.get(); });

  // The next core does not know the terminal: the emulator that holds the screen stays.
  const std::string unknown = failure(R"({"code":1,"message":"no such terminal","data":{"kind":"not_found"}})");
  auto forgetful = connected(std::string(pane_test::hello_plain) + "\non terminal.attach " + unknown + "\nserve");
  ASSERT_TRUE(forgetful);
  update(view, [&](TerminalView& v, TerminalView::Context& cx) { v.reattach(forgetful, cx); });
  run_until([&] { return read(view, [](const TerminalView& v) { return v.ended.has_value(); }); });
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.grid->borrow()->vt.get(); }), shown);

  // The window knows why: the pane says so and keeps the screen.
  update(view, [&](TerminalView& v, TerminalView::Context& cx) { v.end_here("ended: mirvo-core stopped", cx); });
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.ended; }), "ended: mirvo-core stopped");
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.grid->borrow()->vt.get(); }), shown);

  // A core that has it: a fresh emulator shows what the new channel sends.
  auto back = connected(std::string(pane_test::hello_plain) + "\non terminal.attach " + reply(R"({"channel":6})") + "\nserve");
  ASSERT_TRUE(back);
  update(view, [&](TerminalView& v, TerminalView::Context& cx) {
    // The end set by end_here is cleared by hand before the view connects again, as pump_view does
    // for its own views.
    v.ended.reset();
    v.reattach(back, cx);
  });
  run_until([&] { return channel(view) == 6u; });
  // The old emulator goes only now that channel 6 is there; a failed attempt before this left it
  // in place.
  EXPECT_NE(read(view, [](const TerminalView& v) { return v.grid->borrow()->vt.get(); }), shown);
}

TEST_F(ConnectionTest, TheReplayIsFedAtTheSizeItWasWrittenForAndThePanesSizeAfterIt) {
  // Written for 12 x 4: two lines, the cursor on the empty row below them, one empty row under
  // that. The frame that ends it carries live output too. The pane was fitted to 12 x 3 while
  // it attached: the emulator takes that size where the replay ends, as the core does when told.
  const std::string replay = "\x1b" "cone\r\ntwo\r\n\r\n\x1b[3;1H";
  // The reply announces 20 replay bytes. The first frame brings 9 of them and breaks off inside
  // "two"; the second brings the other 11 and then X, so the boundary between replay and live
  // output falls in the middle of a frame.
  auto core = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5,"replay_bytes":)" + std::to_string(replay.size()) + "}") +
                        "\nframe 5 0 " + pane_test::fake_escaped(replay.substr(0, 9)) + "\nframe 5 0 " +
                        pane_test::fake_escaped(replay.substr(9) + "X") + "\nserve");
  ASSERT_TRUE(core);
  Entity<TerminalView> view = attach(core, 12, 4);
  update(view, [](TerminalView& v, TerminalView::Context&) {
    auto g = v.grid->borrow_mut();
    // The pane shrinks to three rows before the replay has arrived. Nothing may act on that size
    // yet, since the replay's cursor movements count in rows of the four-row screen.
    g->fit(12, 3, g->cell.width, g->cell.height, g->scale);
  });
  // The channel also carries the focus state and the size, so only frames of kind 1 are counted.
  auto acknowledged = [&] {
    size_t n = 0;
    for (const std::string& frame : sent_on(5)) n += frame.starts_with("1 ");
    return n;
  };
  run_until([&] { return acknowledged() == 2; });
  // X lands directly under "two". Fed at three rows, the third line break would have scrolled
  // "one" up, and the jump to row 3 would have left an empty line between "two" and X.
  EXPECT_EQ(read(view, [](const TerminalView& v) { return pane_test::all_text(*v.grid->borrow()->vt); }),
            "one\ntwo\nX\ncursor 1,2");
  std::vector<std::string> sizes;
  for (const std::string& frame : sent_on(5))
    if (frame.starts_with("3 ")) sizes.push_back(frame);
  EXPECT_EQ(sizes, (std::vector<std::string>{pane_test::size_frame({12, 3})})) << "the core is told once, at the attach";
}

// A pass that fed everything at once could hold up the window while a program floods it. The pump
// stops after the item that reaches the limit and returns Continue, with the remainder still in
// the deque it was given.
TEST_F(ConnectionTest, OnePassFeedsAboutOneMebibyteAndLeavesTheRestQueuedInOrder) {
  auto core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
  ASSERT_TRUE(core);
  Entity<TerminalView> view = pump_view(core, 9);
  const std::string half(pump_pass_bytes / 2, 'x');
  // The two halves together reach the limit exactly, so the first pass takes both and leaves the
  // title and the last text for the second pass.
  std::deque<mrc::Stream> items{bytes(half), bytes(half), bytes("\x1b]0;third\x07"), bytes("fourth")};
  EXPECT_EQ(update(view, [&](TerminalView& v, TerminalView::Context& cx) { return v.pump(items, cx); }), Pump::Continue);
  ASSERT_EQ(items.size(), 2u) << "stopped once a mebibyte was fed";
  EXPECT_EQ(std::get<mrc::Stream::Bytes>(items[0].item).data, "\x1b]0;third\x07");
  // Still the address, because the chunk that sets the title has not been fed.
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.title; }), "t-1");
  EXPECT_EQ(update(view, [&](TerminalView& v, TerminalView::Context& cx) { return v.pump(items, cx); }), Pump::Continue);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.title; }), "third");
  settle(*core);
  // Half the limit is 524288, or 0x80000, which puts an 8 in the third byte. The title sequence is
  // 10 bytes long and "fourth" 6.
  EXPECT_EQ(sent_on(9), (std::vector<std::string>{"1 \\x00\\x00\\x08\\x00", "1 \\x00\\x00\\x08\\x00",
                                                  "1 \\n\\x00\\x00\\x00", "1 \\x06\\x00\\x00\\x00"}))
      << "every chunk acknowledged as it was fed";
}

TEST_F(ConnectionTest, EveryAttachReportsTheFocusStateSeenWhileThereWasNoChannel) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5})") + "\nserve");
  ASSERT_TRUE(core);
  Entity<TerminalView> view = attach(core);
  // Set while the attach is still to be asked for. With no channel nothing can be sent, so the
  // view only remembers it and reports it as the first frame once channel 5 is there.
  update(view, [](TerminalView& v, TerminalView::Context&) { v.focus_sent = true; });
  run_until([&] { return channel(view) == 5u; });
  settle(*core);
  EXPECT_EQ(sent_on(5), (std::vector<std::string>{"4 \\x01"}));
}

// Keys typed in the moments after a pane opens, before its terminal is attached, reach the
// program once it is, in order and after the focus state; a failed attach drops them, and a
// later connection never sees them.
TEST_F(ConnectionTest, InputTypedWhileAttachingIsSentInOrderOnceAttached) {
  auto core = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5})") + "\nserve");
  ASSERT_TRUE(core);
  Entity<TerminalView> view = attach(core);
  // Nothing has run yet: the attach is still to be asked for.
  update(view, [](TerminalView& v, TerminalView::Context& cx) {
    v.send_typed("echo ", cx.app());
    // An empty string must neither cause a frame of its own nor disturb the order of the text
    // around it.
    v.send_typed("", cx.app());
    v.send_typed("hi\r", cx.app());
  });
  run_until([&] { return channel(view) == 5u; });
  update(view, [](TerminalView& v, TerminalView::Context& cx) { v.send_typed("x", cx.app()); });
  settle(*core);
  // What was typed while waiting leaves as one joined frame, "echo hi" and the carriage return,
  // behind the focus state. The x typed once attached has a frame to itself.
  EXPECT_EQ(sent_on(5), (std::vector<std::string>{"4 \\x00", "0 echo hi\\x0d", "0 x"}));
  EXPECT_TRUE(read(view, [](const TerminalView& v) { return v.pending_input.empty(); }));
}

TEST_F(ConnectionTest, InputTypedWhileAnAttachFailsIsDroppedAndNeverReachesALaterConnection) {
  const std::string other = failure(R"({"code":1,"message":"no such terminal"})");
  const std::string lost = failure(R"({"code":1,"message":"busy","data":{"kind":"unavailable"}})");
  // The two refusals take different paths, the first ending the view and the second marking it
  // lost, and both have to drop the waiting keys.
  for (const std::string& refusal : {other, lost}) {
    SCOPED_TRACE(refusal);
    clear_log();
    auto core = connected(std::string(pane_test::hello_plain) + "\non terminal.attach " + refusal +
                          "\non terminal.attach " + reply(R"({"channel":6})") + "\nserve");
    ASSERT_TRUE(core);
    Entity<TerminalView> view = attach(core);
    update(view, [](TerminalView& v, TerminalView::Context& cx) { v.send_typed("lost keys", cx.app()); });
    run_until([&] { return read(view, [](const TerminalView& v) { return v.lost || v.ended; }); });
    // Typed with no connection under way: there is nowhere to send it.
    update(view, [](TerminalView& v, TerminalView::Context& cx) { v.send_typed("late", cx.app()); });
    EXPECT_TRUE(read(view, [](const TerminalView& v) { return v.pending_input.empty(); }));
    update(view, [&](TerminalView& v, TerminalView::Context& cx) { v.reattach(core, cx); });
    run_until([&] { return channel(view) == 6u; });
    settle(*core);
    // Only the focus state went out on the new channel. Had "lost keys" or "late" been kept, a
    // frame of kind 0 would stand behind it.
    EXPECT_EQ(sent_on(6), (std::vector<std::string>{"4 \\x00"}));
  }
}

TEST_F(ConnectionTest, AViewReleasedWhileItsConnectionWaitsTakesNothingMore) {
  // The late output waits for the test's "go", sent once the second view is gone.
  auto core = connected(std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":5})") + "\nawait terminal.attach\nreply terminal.attach " +
                        reply(R"({"channel":6})") + "\nawait go\nframe 6 0 late output\nserve");
  ASSERT_TRUE(core);
  {
    // Released while the attach is under way: its answer finds no view.
    Entity<TerminalView> view = attach(core);
    // The subscription goes here and the handle at the closing brace, so nothing in the test holds
    // the view when the answer with channel 5 arrives.
    events_.clear();
  }
  t.run_until_parked();
  {
    // Released while the stream waits for output: the output finds no view.
    Entity<TerminalView> view = attach(core);
    run_until([&] { return channel(view) == 6u; });
    events_.clear();
  }
  t.run_until_parked();
  // A notification without an id, so no answer is due; it only lets the script move on to the late
  // output.
  core->send(0, 0, R"({"jsonrpc":"2.0","method":"go"})");
  // The fake answers only after it wrote the late output, which the core read before the answer.
  settle(*core);
  t.run_until_parked();
  // Settling a second time brings any acknowledgement that the late output might have caused into
  // the log before the log is checked.
  settle(*core);
  // The first view was gone before its answer came, so not even a focus state was sent for channel
  // 5.
  EXPECT_TRUE(sent_on(5).empty());
  EXPECT_EQ(sent_on(6), (std::vector<std::string>{"4 \\x00"})) << "the late output was never acknowledged";
}

TEST(PaneTitle, AStatusGlyphAndTheBlankAfterItAreLeftOut) {
  struct Case {
    const char* title;
    const char* shown;
  };
  // A glyph goes only together with the blank behind it, and several such pairs in a row go too,
  // as with "deploy". If nothing would remain, the title stays whole: dropping both pairs of the
  // sixth case would leave an empty string.
  const Case cases[] = {
      {"\u280b npm install", "npm install"},
      {"\u2733 Working", "Working"},
      {"\u00b7foo", "\u00b7foo"},       // no blank after the glyph
      {"  foo", "  foo"},               // blanks without a glyph
      {"\u2733", "\u2733"},             // nothing after the glyph
      {"\u2733 \u280b  ", "\u2733 \u280b  "},
      {"\u25d0 \u2722\tdeploy", "deploy"},
      {"\u2800\u00a0x", "x"},           // no-break space is white space
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_title(c.title), c.shown) << c.title;
}

TEST_F(ConnectionTest, AnEmptyTitleFromTheProgramShowsTheAddress) {
  auto core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
  ASSERT_TRUE(core);
  Entity<TerminalView> view = pump_view(core, 9);
  // Tells a title the program chose from the address shown in its place; the text alone cannot,
  // because a program may choose the address itself.
  auto titled = [&] { return read(view, [](const TerminalView& v) { return v.titled; }); };
  EXPECT_FALSE(titled()) << "the address a pane starts with is no title of the program's";
  // The three bytes are U+2733 in UTF-8, so this title loses its glyph just as one in an attach
  // reply does.
  pump(view, {bytes("\x1b]0;\xe2\x9c\xb3 build\x07")});
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.title; }), "build");
  EXPECT_TRUE(titled());
  pump(view, {bytes("\x1b]0;\x07")});
  EXPECT_EQ(read(view, [](const TerminalView& v) { return v.title; }), "t-1");
  EXPECT_FALSE(titled());
  // A program naming itself after the address has set a title all the same.
  pump(view, {bytes("\x1b]0;t-1\x07")});
  EXPECT_TRUE(titled());
  // The third event counts although the shown text stayed "t-1": what changed is that the title is
  // now the program's own.
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "changed", "changed"}));
}

// Starts each test with a connected view that counts as drawn in the current frame, and counts how
// often the view asks to be redrawn. Time moves only when a test advances the virtual clock.
class RedrawTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
    ASSERT_TRUE(core);
    view = pump_view(core, 9);
    shown = t.update([&](App& app) {
      return app.observe(*view, [this](Entity<TerminalView>, App&) { ++notified; });
    });
    // The exact number does not matter, only that show records the same one. A view whose
    // shown_frame differs from FRAME counts as not on screen.
    FRAME = 41;
    show(*view);
  }

  void show(const Entity<TerminalView>& v) {
    update(v, [](TerminalView& tv, TerminalView::Context&) { tv.shown_frame = FRAME; });
  }
  // Marks a key press at the current virtual time without sending any input, so no frame and no
  // redraw comes from the key itself.
  void typed(const Entity<TerminalView>& v) {
    const zoda::Instant now = t.dispatcher().now();
    update(v, [now](TerminalView& tv, TerminalView::Context&) { tv.last_input_at = now; });
  }

  // Being a member, it saves FRAME when the fixture is built, which is before SetUp changes it.
  RestoreFrame restore_frame;
  std::shared_ptr<mrc::Core> core;
  std::optional<Entity<TerminalView>> view;
  std::optional<zoda::Subscription> shown;
  int notified = 0;
};

TEST_F(RedrawTest, OutputSoonAfterAKeyPressRedrawsAtOnceLaterOutputWaitsForTheTimer) {
  typed(*view);
  t.advance_clock(zoda::Duration::milliseconds(150));
  // Cleared after the key press and the clock step, so that the count covers only the redraws the
  // output causes.
  notified = 0;
  pump(*view, {bytes("echo")});
  EXPECT_EQ(notified, 1) << "150 ms after the key press";

  typed(*view);
  t.advance_clock(zoda::Duration::milliseconds(250));
  notified = 0;
  pump(*view, {bytes("later")});
  // Lets the delayed redraw start its timer before the clock moves. The timer then runs for 33 ms:
  // nothing at 32, one redraw a millisecond later.
  t.run_until_parked();
  EXPECT_EQ(notified, 0) << "250 ms after the key press";
  t.advance_clock(zoda::Duration::milliseconds(32));
  EXPECT_EQ(notified, 0);
  t.advance_clock(zoda::Duration::milliseconds(1));
  EXPECT_EQ(notified, 1);
}

TEST_F(RedrawTest, AViewNotShownIsFedAndAcknowledgedButNeverRedrawn) {
  // The window has moved on to frame 42 while the view was last drawn in 41, as happens to a pane
  // behind another tab.
  ++FRAME;
  pump(*view, {bytes("hidden")});
  t.advance_clock(zoda::Duration::milliseconds(100));
  EXPECT_EQ(notified, 0);
  // No timer is left waiting either, so hidden output does not wake the application; the six bytes
  // are acknowledged all the same.
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);
  settle(*core);
  EXPECT_EQ(sent_on(9), (std::vector<std::string>{"1 \\x06\\x00\\x00\\x00"}));
}

TEST_F(RedrawTest, WaitingViewsShareOneTimerAndRedrawTogether) {
  auto other_core = connected(std::string(pane_test::hello_plain) + "\n" + failing_attach);
  ASSERT_TRUE(other_core);
  Entity<TerminalView> other = pump_view(other_core, 4);
  int other_notified = 0;
  zoda::Subscription watch =
      t.update([&](App& app) { return app.observe(other, [&](Entity<TerminalView>, App&) { ++other_notified; }); });
  // Without this the second view would count as hidden and never join the timer.
  show(other);
  notified = 0;
  pump(*view, {bytes("one")});
  pump(*view, {bytes("two")});  // the same view waiting again starts no second timer
  t.run_until_parked();
  t.advance_clock(zoda::Duration::milliseconds(20));
  pump(other, {bytes("three")});
  EXPECT_EQ(t.dispatcher().pending_timers(), 1u);
  // 20 and 13 ms make the 33 that the first view's output has been waiting. The second view does
  // not start a wait of its own, so both are redrawn here and no timer remains.
  t.advance_clock(zoda::Duration::milliseconds(13));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(other_notified, 1) << "redrawn with the first, 13 ms after its own output";
  EXPECT_EQ(t.dispatcher().pending_timers(), 0u);
}

}  // namespace
}  // namespace mirvo_app::terminal
