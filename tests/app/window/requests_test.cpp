// Requests of the window's channel and the control socket's replies built from the live window.
#include <cerrno>

#include "src/mods/shared.h"
#include "src/persist/persist.h"
#include "src/place/place.h"
#include "tests/app/window/terminals_fixture.h"

namespace window_requests_test {

using namespace window_test;

class Requests : public TerminalsFixture {
 protected:
  // The reply to one control request.
  Value control(std::string_view request) {
    auto [sender, receiver] = mods::reply_channel();
    w->handle_request({mods::Request::Control{parse_json(request), std::move(sender)}});
    executor->pump();
    return receiver.wait_for(0).value_or(Value("no reply"));
  }
  // The keys in the order the object holds them. The value must be an object, as it is
  // dereferenced without a check.
  static std::vector<std::string> keys(const Value& object) {
    std::vector<std::string> out;
    for (const auto& member : *object.as_object()) out.push_back(member.key);
    return out;
  }
};

TEST_F(Requests, TheFirstMatchingMemberChoosesTheOperation) {
  one_space();
  // Both members are present and "ls" is chosen. Its value is the number 1, so it need not be
  // true.
  EXPECT_EQ(keys(control(R"({"ls": 1, "status": 1})")), (std::vector<std::string>{"spaces", "recent"}));
  const Value expected_error = parse_json(R"({"error": "expected { do }, { ls }, { commands } or { status }"})");
  // "do" is the exception to presence being enough: its value must be a text. For "commands" below
  // even null will do.
  EXPECT_EQ(control(R"({"do": 5})"), expected_error);
  EXPECT_EQ(control("[1]"), expected_error);
  EXPECT_TRUE(control(R"({"commands": null})").is_array());
  EXPECT_EQ(control(R"({"raise": true})"), parse_json(R"({"ok": true})"));
  // No frame is drawn in these tests, so the request gets as far as the screenshot and fails
  // there.
  EXPECT_EQ(control(R"({"shot": "/tmp/x.png"})"),
            parse_json(R"({"error": "cannot save screenshot: no window frame has been rendered yet"})"));
}

TEST_F(Requests, DoRunsTheCommandForAProgramAndAnswersItsReply) {
  one_space();
  // The command's own answer, here with the new tab, goes back on the reply channel. A refused
  // command is reported there too, as an "error" member, and again no notice appears.
  const Value reply = control(R"({"do": "tab.new"})");
  EXPECT_TRUE(reply.find("tab")) << support::json::to_string(reply);
  EXPECT_TRUE(toasts().empty()) << "no notice for a program";
  const Value refused = control(R"({"do": "no.such"})");
  ASSERT_TRUE(refused.find("error"));
  EXPECT_TRUE(toasts().empty());
}

TEST_F(Requests, LsListsSpacesTabsTerminalsAndSubAgents) {
  one_space("t1");
  w->facts["t1"] = parse_json(R"({"address": "t1", "name": "main agent"})");
  // z is entered before a, but the sub-agents are expected in order of their address, so the
  // listing does not depend on the order of entry.
  w->facts["z"] = parse_json(R"({"address": "z", "parent": "t1"})");
  w->facts["a"] = parse_json(R"({"address": "a", "parent": "t1"})");
  const Value listed = control(R"({"ls": true})");
  const Value& space = (*listed.find("spaces")->as_array())[0];
  EXPECT_EQ(keys(space), (std::vector<std::string>{"id", "name", "folder", "machine", "active", "tabs"}));
  const Value& tab = (*space.find("tabs")->as_array())[0];
  EXPECT_EQ(keys(tab), (std::vector<std::string>{"id", "name", "active", "settled", "terminals"}));
  const Value& terminal = (*tab.find("terminals")->as_array())[0];
  EXPECT_EQ(keys(terminal), (std::vector<std::string>{"terminal", "pane", "status", "app", "name", "sub_agents"}));
  EXPECT_EQ(support::json::to_string(*terminal.find("sub_agents")), R"(["a","z"])");
  EXPECT_EQ(*terminal.find("name"), Value("main agent"));
}

// A closed space is listed under the name it went by: its own, else its folder's.
TEST_F(Requests, LsListsClosedSpacesByTheNameTheyWentBy) {
  // The first space has no name, so the last part of its folder, "proj", is used. The second keeps
  // "notes" although its folder is "/w/n".
  w->model.recent = {{"", "/w/proj"}, {"notes", "/w/n"}};
  const Value listed = control(R"({"ls": true})");
  EXPECT_EQ(*listed.find("recent"),
            parse_json(R"([{"name": "proj", "folder": "/w/proj"}, {"name": "notes", "folder": "/w/n"}])"));
}

TEST_F(Requests, StatusReportsTwoDecimalsOverlaysAndErrorsInOrder) {
  one_space();
  settings::Settings zoomed;
  // As a float 1.2 is not exact and would print a long tail when widened to a double. Rounded to
  // two decimals it prints as 1.2.
  zoomed.zoom = 1.2f;
  settings::install(zoomed);
  write("settings.error", "settings.json was not applied: bad\n");
  write("programs.error", "programs.json was not applied: worse\n");
  // The document with the empty key is reported as "local", the others under their key.
  w->documents[""].reason = "offline";
  w->documents["box"].reason = "asleep";
  w->open_overlay("o9", parse_json(R"({"mod": "missing", "kind": "dialog"})"));
  const Value status = control(R"({"status": true})");
  EXPECT_EQ(keys(status), (std::vector<std::string>{"zoom", "font_size", "ui_font_size", "space", "tab", "focused_pane",
                                                     "keyboard", "layout", "agent", "floats", "overlays", "errors"}));
  EXPECT_EQ(support::json::to_string(*status.find("zoom")), "1.2");
  EXPECT_EQ(support::json::to_string(*status.find("overlays")), R"([{"id":"o9","kind":"dialog","mod":"missing"}])")
      << "by the id overlay.close takes";
  const auto& errors = *status.find("errors")->as_array();
  // Two report files, at least one mod and two layouts make 5. The check also guards the iterators
  // below: begin + 2 and end - 2 would cross in a list of fewer than four.
  ASSERT_GE(errors.size(), 5u) << "the shipped layout's mods are not installed here either";
  EXPECT_EQ(errors[0], Value("settings.json was not applied: bad\n"));
  EXPECT_EQ(errors[1], Value("programs.json was not applied: worse\n"));
  // The errors come in groups: report files first, layouts last, mods between. Only the middle
  // part is searched, so a mod error in the wrong place does not count.
  EXPECT_TRUE(std::ranges::any_of(errors.begin() + 2, errors.end() - 2, [](const Value& e) {
    return e.as_string()->starts_with("mod missing: ");
  }));
  EXPECT_EQ(errors[errors.size() - 2], Value("layout local: offline"));
  EXPECT_EQ(errors[errors.size() - 1], Value("layout box: asleep"));

  // A report rewritten is shown as it is now; a removed one is gone.
  write("settings.error", "settings.json was not applied: odd\n");
  std::filesystem::remove(path("programs.error"));
  // The answer is kept in a variable of its own because now_errors refers into it; errors still
  // refers into the first one.
  const Value later = control(R"({"status": true})");
  const auto& now_errors = *later.find("errors")->as_array();
  // One less, since the report on programs.json was removed. The mods therefore move up to index
  // 1.
  ASSERT_EQ(now_errors.size(), errors.size() - 1);
  EXPECT_EQ(now_errors[0], Value("settings.json was not applied: odd\n"));
  EXPECT_TRUE(now_errors[1].as_string()->starts_with("mod ")) << support::json::to_string(now_errors[1]);
}

// A full disk is one error however many files it kept out, and goes once they are written.
TEST_F(Requests, StatusNamesAFullHomeFolderOnce) {
  // The record of unwritten files belongs to the process, so leftovers of earlier tests are
  // dropped before counting.
  persist::forget_no_room();
  // Makes the writes fail as on a full disk until it is set back to 0. It is set back before the
  // status request, so the message comes from what was remembered and not from a new failure.
  persist::set_write_fault(ENOSPC);
  for (const char* file : {"keys.json", "settings.json", "programs.json"})
    EXPECT_FALSE(persist::write_atomic(path(file), "{}"));
  persist::set_write_fault(0);
  // Asks for the status anew on each call and keeps only the errors that speak of a full folder,
  // since the mods add errors of their own.
  auto full = [&] {
    std::vector<std::string> found;
    // The answer held here: a range-for over a part of a temporary reads freed memory under g++ 12.
    const Value status = control(R"({"status": true})");
    for (const Value& error : *status.find("errors")->as_array())
      if (error.as_string()->find("full") != std::string::npos) found.push_back(*error.as_string());
    return found;
  };
  EXPECT_EQ(full(), std::vector<std::string>{"the home folder is full: 3 files not written"});
  // A successful write takes that file off the record. With keys.json and programs.json written,
  // settings.json is the one left, and the message changes to the singular.
  ASSERT_TRUE(persist::write_atomic(path("keys.json"), "{}"));
  ASSERT_TRUE(persist::write_atomic(path("programs.json"), "{}"));
  EXPECT_EQ(full(), std::vector<std::string>{"the home folder is full: 1 file not written"});
  // Clears the entry for settings.json, which was never written, so that it does not reach later
  // tests.
  persist::forget_no_room();
  EXPECT_EQ(full(), std::vector<std::string>{});
}

// State files the start could not use are named among the errors with where their copy went:
// a shared.json past its limit and a window.json of five bytes.
TEST_F(Requests, StatusNamesTheStateFilesSetAside) {
  // Builds a well-formed object, {"k0":1,"k1":1 and so on, until it reaches 2 MiB. As the text is
  // valid JSON, its size is the one reason to set it aside. The comma is left out before the first
  // key.
  std::string big = "{";
  for (size_t i = 0; big.size() < (size_t(2) << 20); ++i) big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  big += "}";
  write("shared.json", big);
  write("window.json", "{bad}");
  (void)mods::SharedStore::load(path("shared.json"));
  // Drops the remembered place so that current has to read the bad file. The second call drops the
  // result again, which keeps it out of later tests.
  place::forget_current();
  EXPECT_EQ(place::current(), std::nullopt);
  place::forget_current();

  const Value status = control(R"({"status": true})");
  std::vector<std::string> aside;
  for (const Value& error : *status.find("errors")->as_array())
    if (error.as_string()->find(" was set aside as ") != std::string::npos) aside.push_back(*error.as_string());
  // Checked before the two entries are indexed; on failure the whole status is printed.
  ASSERT_EQ(aside.size(), 2u) << js(status);
  EXPECT_TRUE(aside[0].starts_with("shared.json was set aside as shared.json.bad: ")) << aside[0];
  EXPECT_TRUE(aside[1].starts_with("window.json was set aside as window.json.bad: ")) << aside[1];
  // The same sentence is kept in a file beside the state, so the report can be read there as well
  // as in the status.
  EXPECT_EQ(read("shared.error"), aside[0]);
  EXPECT_EQ(read("window.error"), aside[1]);
  // The copy holds the old content unchanged, so nothing the person had is lost.
  EXPECT_EQ(read("shared.json.bad"), big);
  EXPECT_EQ(read("window.json.bad"), "{bad}");
}

// Ids no generated overlay id ("o" and a count) can match, whatever ran before in this process.
TEST_F(Requests, ModRequestsRunOpenCloseAndRefresh) {
  one_space();
  // Run carries no reply channel, unlike Control, so a failure can only be told through a notice.
  w->handle_request({mods::Request::Run{Value(), "pane.split:left"}});
  EXPECT_EQ(toasts().size(), 1u) << "a mod's failed command shows the person a notice";
  // Of a name too long to show, the notice shows its start.
  w->handle_request({mods::Request::Run{Value(), "no." + std::string(1 << 20, 'x')}});
  ASSERT_EQ(toasts().size(), 2u);
  // A notice is an overlay, and its copy is stored under "overlay:" and the overlay's id. The
  // title is among the properties passed to that copy.
  const Value* title = w->copies.at("overlay:" + toasts().back()).instance.props.find("title");
  ASSERT_TRUE(title && title->is_string());
  EXPECT_EQ(*title->as_string(), "no." + std::string(97, 'x') + "… failed");
  w->handle_request({mods::Request::OpenOverlay{"notes-dialog", parse_json(R"({"mod": "notes", "kind": "dialog"})")}});
  EXPECT_EQ(w->overlays.back().id, "notes-dialog");
  w->handle_request({mods::Request::CloseOverlay{"notes-dialog"}});
  EXPECT_TRUE(std::ranges::none_of(w->overlays, [](const window::Overlay& o) { return o.id == "notes-dialog"; }));
  // The first dialog was opened without its mod's folder. Here the mod is added and the folders
  // are read again before the overlay opens, so there is a copy for the refresh to render.
  add_mod("notes");
  w->sync_folders();
  w->open_overlay("notes-again", parse_json(R"({"mod": "notes", "kind": "dialog"})"));
  // Opening the overlay may itself cause renders; clearing the list leaves only those of the
  // Refresh request.
  runtime->refreshed.clear();
  w->handle_request({mods::Request::Refresh{}});
  EXPECT_FALSE(runtime->refreshed.empty());
}

TEST_F(Requests, TheRequestChannelIsReadInArrivalOrder) {
  auto [sender, receiver] = mods::request_channel();
  window::Ports p = ports();
  // The receiver has to be in the ports before the window is created, as the window takes it over
  // with them. The test keeps the sending end.
  p.requests.emplace(std::move(receiver));
  auto window = window::AppWindow::create(std::move(p));
  auto [reply_one, wait_one] = mods::reply_channel();
  auto [reply_two, wait_two] = mods::reply_channel();
  sender.send({mods::Request::Control{parse_json(R"({"raise": 1})"), std::move(reply_one)}});
  sender.send({mods::Request::Control{parse_json(R"({"ls": 1})"), std::move(reply_two)}});
  // Both requests are queued before the executor runs, so this one step must take more than one
  // message from the channel. The waits of 0 below then find both replies.
  executor->advance(0);
  EXPECT_EQ(wait_one.wait_for(0), parse_json(R"({"ok": true})"));
  EXPECT_TRUE(wait_two.wait_for(0));
}

// What failed in the mods, as `status` says it: a mods/ that cannot be read once (not once more
// for every copy it leaves without a folder), and a copy's fault of running code with its mod.
class ModStatus : public WindowFixture {
 protected:
  // Sends a status request and returns the texts of its errors. A reply without an "errors" list
  // gives an empty result instead of a crash.
  std::vector<std::string> errors() {
    auto [sender, receiver] = mods::reply_channel();
    w->handle_request({mods::Request::Control{parse_json(R"({"status": true})"), std::move(sender)}});
    executor->pump();
    std::vector<std::string> out;
    const Value status = receiver.wait_for(0).value_or(Value());
    if (const Value* listed = status.find("errors"); listed && listed->as_array())
      for (const Value& e : *listed->as_array()) out.push_back(*e.as_string());
    return out;
  }
  // Opened by each test itself, after it has prepared the mods folder the window is to find.
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(ModStatus, AModsFolderThatCannotBeReadIsSaidOnceWithItsReason) {
  // A link that points to itself exists but cannot be followed, so reading the folder fails with a
  // reason that does not depend on the rights of the user running the test.
  std::filesystem::create_symlink(path("mods"), path("mods"));
  w = open();
  executor->pump();
  ASSERT_FALSE(w->copies.empty()) << "the layout shows mods";
  const std::string why = "cannot read mods/: Too many levels of symbolic links";
  // The whole list is compared, so an additional line for a copy without a folder would fail here.
  EXPECT_EQ(errors(), std::vector<std::string>{why});
  for (const auto& [key, copy] : w->copies) EXPECT_EQ(copy.error, why) << key;  // each block says why
}

TEST_F(ModStatus, ACopysFaultIsNamedWithItsModAndGoesWhenItRunsCleanly) {
  add_mod("spaces");
  w = open();
  executor->pump();
  // Looked up by the name of the mod, since the key of a copy comes from the layout's block and
  // not from the mod.
  auto shown = std::ranges::find_if(w->copies, [](const auto& c) { return c.second.instance.name == "spaces"; });
  ASSERT_NE(shown, w->copies.end());
  // The runtime files faults under the view, so a copy without one could not be given a fault
  // below.
  ASSERT_TRUE(shown->second.view);
  // Narrows the list to this mod, because other mods of the layout are not installed and report
  // errors as well.
  auto of_spaces = [&] {
    std::vector<std::string> all = errors(), out;
    std::ranges::copy_if(all, std::back_inserter(out), [](const std::string& e) { return e.starts_with("mod spaces"); });
    return out;
  };
  EXPECT_TRUE(of_spaces().empty());
  // The fault is read from the runtime when the status is asked for. It therefore appears without
  // a new render, and goes as soon as the runtime no longer has it.
  runtime->faults[*shown->second.view] = "render failed at main.js:3:9: boom";
  EXPECT_EQ(of_spaces(), std::vector<std::string>{"mod spaces: render failed at main.js:3:9: boom"});
  runtime->faults.clear();
  EXPECT_TRUE(of_spaces().empty());
  // A copy that did not load says so.
  EXPECT_TRUE(std::ranges::any_of(errors(), [](const std::string& e) {
    return e.starts_with("mod agents: not loaded: no mod folder ");
  }));
}

}  // namespace window_requests_test
