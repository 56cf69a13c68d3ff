// The clipboard through a private Xvfb: xclip as the other client, and owners written here that
// serve several types, answer nothing or garbage, stall an incremental transfer, or play the
// clipboard manager.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/loop_wait.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/suite_xvfb.h"
#include "zoda/platform/clipboard_format.h"
#include "zoda/window/handle.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/window.h"
#include "zoda_test/app.h"

namespace zoda_linux_x11_clipboard_test {

namespace format = zoda::platform::clipboard_format;
using zoda::ClipboardItem;
using zoda::ExternalPaths;
using zoda::image::Image;
using zoda::image::ImageFormat;
using zoda::platform::ClipboardString;
using zoda_linux::LinuxPlatform;
using zoda_linux::PlatformOptions;
using zoda_linux_test::EnvScope;
using zoda_linux_test::SuiteXvfb;
using zoda_linux_test::Xvfb;

// Exercises the platform's clipboard, primary selection and find buffer against a real X server,
// with the other client played by an xclip process or by FakeOwner, which has its own thread and
// connection. The tests share one server, but each builds its own platform. Since the platform
// serves its selections from the main loop, the helpers that wait on xclip keep turning that loop;
// a plain blocking wait would leave xclip's requests unanswered. The synchronous read works the
// other way round: it holds the test thread while the owner's thread or process answers.
uint32_t intern(xcb_connection_t* c, std::string_view name) {
  auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
  uint32_t atom = reply ? reply->atom : 0;
  free(reply);
  return atom;
}

// Asks the server itself, so the answer is current as of this round trip. Gives 0 both when nobody
// owns the selection and when the request fails.
uint32_t selection_owner(xcb_connection_t* c, uint32_t selection) {
  auto reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  uint32_t owner = reply ? reply->owner : 0;
  free(reply);
  return owner;
}

// Another client owning a selection on its own thread and connection.
class FakeOwner {
 public:
  // Serve answers TARGETS and the listed types in full. Silent counts requests without answering,
  // GarbageTargets gives the same junk whatever is asked, the two Incr modes announce a transfer
  // they do not complete, and Manager owns CLIPBOARD_MANAGER instead of CLIPBOARD and fetches the
  // text when asked to save.
  enum class Mode { Serve, Silent, GarbageTargets, StallIncr, EndlessIncr, Manager };

  // Takes the selection before it returns, so a test can read at once. The thread starts last,
  // when the fields it uses are set; from then on the connection is its own until the destructor
  // has joined it.
  FakeOwner(const std::string& display, Mode mode, std::map<std::string, std::string> types = {})
      : mode_(mode), types_(std::move(types)) {
    c_ = xcb_connect(display.c_str(), nullptr);
    window_ = xcb_generate_id(c_);
    uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root, 0, 0, 1,
                      1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    selection_ = intern(c_, mode == Mode::Manager ? "CLIPBOARD_MANAGER" : "CLIPBOARD");
    clipboard_ = intern(c_, "CLIPBOARD");
    targets_ = intern(c_, "TARGETS");
    incr_ = intern(c_, "INCR");
    utf8_ = intern(c_, "UTF8_STRING");
    save_targets_ = intern(c_, "SAVE_TARGETS");
    // Lets answer() go from a requested atom back to the type's name, and from the name to its
    // bytes in types_.
    for (auto& [name, bytes] : types_) atoms_[intern(c_, name)] = name;
    xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
    // Setting an owner has no reply, so the server is asked who owns the selection now; the round
    // trip also shows that the request was carried out.
    owned_ = selection_owner(c_, selection_) == window_;
    thread_ = std::thread([this] { serve(); });
  }
  // The thread uses the connection until its last flush, so it must be joined before the
  // disconnect. Disconnecting destroys the window and with it the ownership, which leaves the
  // selection free for the next owner.
  ~FakeOwner() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }
  bool owned() const { return owned_; }
  // How many selection requests came (answered or not).
  int requests() const { return requests_; }
  // What the manager saved.
  std::string saved() const { return saved_text_; }
  bool saved_done() const { return saved_done_; }

 private:
  // The requestor finds the result in `property`, or learns from XCB_ATOM_NONE that the conversion
  // was refused. The other fields repeat the request so that the requestor can match the answer to
  // it.
  void notify(const xcb_selection_request_event_t& r, uint32_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    // xcb_send_event reads a full 32-byte event and this struct is shorter; the zeroed buffer
    // supplies the rest.
    char bytes[32] = {};
    std::memcpy(bytes, &n, sizeof n);
    xcb_send_event(c_, 0, r.requestor, 0, bytes);
  }

  void answer(const xcb_selection_request_event_t& r) {
    if (mode_ == Mode::Silent) return;
    if (mode_ == Mode::Manager) {
      if (r.target != save_targets_) return notify(r, XCB_ATOM_NONE);
      // The text has to be fetched from the clipboard's owner first, so the request is kept, and
      // serve() answers it when the SelectionNotify for this conversion arrives. Answering now
      // would let the owner exit before its text was copied.
      pending_ = r;
      xcb_convert_selection(c_, window_, clipboard_, utf8_, utf8_, XCB_CURRENT_TIME);
      return;
    }
    if (mode_ == Mode::GarbageTargets) {
      const char junk[] = "\x01\x02garbage";
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_STRING, 8, sizeof junk, junk);
      return notify(r, r.property);
    }
    if (r.target == targets_) {
      // TARGETS lists itself too, so two types make a list of three atoms. The length passed below
      // counts 32-bit items, not bytes.
      std::vector<uint32_t> list = {targets_};
      for (auto& [atom, name] : atoms_) list.push_back(atom);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32, uint32_t(list.size()),
                          list.data());
      return notify(r, r.property);
    }
    auto found = atoms_.find(r.target);
    if (found == atoms_.end()) return notify(r, XCB_ATOM_NONE);
    const std::string& bytes = types_[found->second];
    if (mode_ == Mode::StallIncr || mode_ == Mode::EndlessIncr) {
      if (mode_ == Mode::EndlessIncr) {
        // The reader calls for the next chunk by deleting the property on its own window, so this
        // client must select property changes there. It does so before INCR is announced, or the
        // first deletion could pass unnoticed.
        uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, r.requestor, XCB_CW_EVENT_MASK, &events);
        endless_ = std::pair{r.requestor, r.property};
      }
      uint32_t size = uint32_t(bytes.size());
      // A property of type INCR holding one 32-bit size stands in for the data and tells the
      // reader to delete it and wait for chunks.
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, incr_, 32, 1, &size);
      return notify(r, r.property);  // stalled: never a chunk; endless: chunks that never end
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8, uint32_t(bytes.size()),
                        bytes.data());
    notify(r, r.property);
  }

  // Waits for the socket, drains the queued events, then flushes what the answers wrote. The 20 ms
  // limit on the wait bounds how long the destructor waits for stop_ to be noticed.
  void serve() {
    while (!stop_) {
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&p, 1, 20);
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        // The top bit marks events made with SendEvent, as a SelectionNotify from another client
        // is; without the mask those would match no type here.
        uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
          xcb_selection_request_event_t r;
          std::memcpy(&r, e, sizeof r);
          answer(r);
          // Counted in Silent mode too, so a test can tell that a reader has asked and is waiting.
          ++requests_;
        } else if (type == XCB_PROPERTY_NOTIFY && endless_) {
          xcb_property_notify_event_t p;
          std::memcpy(&p, e, sizeof p);
          // Writing a chunk changes the same property and is reported as well; reacting to
          // deletions alone keeps it to one chunk per call of the reader. An empty chunk would end
          // the transfer, and none is sent.
          if (p.window == endless_->first && p.atom == endless_->second && p.state == XCB_PROPERTY_DELETE) {
            std::string chunk(size_t(1) << 20, 'z');
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, p.window, p.atom, utf8_, 8, uint32_t(chunk.size()),
                                chunk.data());
          }
        } else if (type == XCB_SELECTION_NOTIFY && pending_) {
          auto reply = xcb_get_property_reply(c_, xcb_get_property(c_, 1, window_, utf8_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                              nullptr);
          if (reply) {
            saved_text_.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                               size_t(xcb_get_property_value_length(reply)));
            free(reply);
          }
          // Queued here and sent by the flush after the loop, when saved_done_ is already set, so
          // whoever has waited for this answer finds saved_done() true and the text in place.
          notify(*pending_, pending_->property);
          pending_.reset();
          saved_done_ = true;
        }
        free(e);
      }
      xcb_flush(c_);
    }
  }

  Mode mode_;
  std::map<std::string, std::string> types_;
  std::map<uint32_t, std::string> atoms_;
  xcb_connection_t* c_ = nullptr;
  uint32_t window_ = 0, selection_ = 0, clipboard_ = 0, targets_ = 0, incr_ = 0, utf8_ = 0, save_targets_ = 0;
  bool owned_ = false;
  std::optional<xcb_selection_request_event_t> pending_;
  std::optional<std::pair<uint32_t, uint32_t>> endless_;  // the requestor and property fed forever
  std::string saved_text_;
  std::atomic<bool> saved_done_{false};
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ClipboardX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suite_.start(); }
  static void TearDownTestSuite() { suite_.stop(); }

  void SetUp() override {
    ASSERT_NE(suite_.server, nullptr) << "Xvfb did not start";
    // The platform gets no display name in its options, so DISPLAY must be set before the first
    // call of platform().
    display_env_.emplace("DISPLAY", suite_.server->name());
  }
  void TearDown() override {
    for (pid_t pid : children_) support::process::kill_and_reap(pid);
    platform_.reset();
    display_env_.reset();
  }

  LinuxPlatform& platform() {
    if (!platform_) {
      PlatformOptions options;
      options.system_bus = false;
      options.renderer_factory = [](const zoda_linux::RenderTarget&) -> zoda::Result<std::unique_ptr<zoda_linux::WindowRenderer>> {
        return zoda::err(zoda::Errc::platform, "no renderer in the clipboard tests");
      };
      platform_ = std::make_unique<LinuxPlatform>(std::move(options));
    }
    return *platform_;
  }

  void run_for(int ms) { zoda_linux_test::run_loop_for(platform().dispatcher().main_loop(), ms); }

  // What `xclip -o` prints, our main loop serving meanwhile (we may be the owner).
  std::string xclip_out(const std::string& type, const char* selection = "clipboard") {
    platform();
    support::process::Options options;
    auto child = support::process::spawn({"xclip", "-selection", selection, "-o", "-t", type}, options);
    EXPECT_TRUE(child.has_value());
    if (!child) return {};
    // A blocking read would stop the main loop, and if the platform owns the selection xclip would
    // be waiting for that loop in turn. With O_NONBLOCK an empty pipe gives -1 and the loop gets
    // its 2 ms.
    fcntl(child->out, F_SETFL, O_NONBLOCK);
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      char buffer[65536];
      ssize_t n = read(child->out, buffer, sizeof buffer);
      if (n > 0) {
        out.append(buffer, size_t(n));
        continue;
      }
      // Zero is end of file, when xclip has printed everything. After the deadline, what has come
      // so far is returned, so the caller's comparison fails instead of the test hanging.
      if (n == 0 || std::chrono::steady_clock::now() > deadline) break;
      run_for(2);
    }
    support::process::close_pipes(*child);
    support::process::kill_and_reap(child->pid);
    return out;
  }

  // Starts xclip owning the clipboard with `data` as `type`; answers once it owns it.
  void xclip_in(const std::string& data, const std::string& type = "UTF8_STRING", const char* selection = "clipboard") {
    uint32_t clipboard = intern(suite_.keeper, std::string_view(selection) == "primary" ? "PRIMARY" : "CLIPBOARD");
    // Taken before xclip starts. Waiting for just some owner would end at once when the platform
    // or an earlier xclip already holds the selection.
    uint32_t before = selection_owner(suite_.keeper, clipboard);
    support::process::Options options;
    options.in = support::process::Stdio::Pipe;
    options.out = support::process::Stdio::Null;
    // -quiet keeps xclip in the foreground, so the pid in children_ is the process that owns the
    // selection, and TearDown can end it.
    auto child = support::process::spawn({"xclip", "-selection", selection, "-quiet", "-i", "-t", type}, options);
    ASSERT_TRUE(child.has_value());
    children_.push_back(child->pid);
    for (size_t at = 0; at < data.size();) {
      ssize_t n = write(child->in, data.data() + at, data.size() - at);
      ASSERT_GT(n, 0);
      at += size_t(n);
    }
    // End of file on its input tells xclip that the data is complete; it takes the selection after
    // that.
    support::process::close_pipes(*child);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      uint32_t owner = selection_owner(suite_.keeper, clipboard);
      if (owner && owner != before) return;
      run_for(5);
    }
    FAIL() << "xclip did not take the clipboard";
  }

  static std::string display() { return suite_.server->name(); }

  zoda_test::UiThreadScope ui_thread_;
  static inline SuiteXvfb suite_;
  std::optional<EnvScope> display_env_;
  std::unique_ptr<LinuxPlatform> platform_;
  std::vector<pid_t> children_;
};

ClipboardItem text_item(std::string text, std::optional<std::string> metadata = std::nullopt) {
  ClipboardItem item;
  item.entries.emplace_back(ClipboardString{std::move(text), std::move(metadata)});
  return item;
}

TEST_F(ClipboardX11Test, TextRoundTripsThroughXclipBothWays) {
  platform().write_to_clipboard(text_item("héllo, wörld €"));
  EXPECT_EQ(xclip_out("UTF8_STRING"), "héllo, wörld €");
  EXPECT_EQ(xclip_out("text/plain;charset=utf-8"), "héllo, wörld €");
  // STRING is Latin-1: é and ö become the single bytes E9 and F6, and the euro sign, which Latin-1
  // lacks, a question mark.
  EXPECT_EQ(xclip_out("STRING"), "h\xe9llo, w\xf6rld ?");
  std::string targets = xclip_out("TARGETS");
  for (const char* name : {"TARGETS", "UTF8_STRING", "STRING", "text/plain;charset=utf-8"})
    EXPECT_NE(targets.find(name), std::string::npos) << name << " in " << targets;
  EXPECT_EQ(targets.find("vav-metadata"), std::string::npos);

  xclip_in("from another client ✓");
  EXPECT_EQ(platform().read_from_clipboard(), text_item("from another client ✓"));
}

TEST_F(ClipboardX11Test, MetadataSurvivesOurRoundTripAndIsDroppedWhenAnotherClientReplacesTheText) {
  platform().write_to_clipboard(text_item("copied", "{\"cursor\":3}"));
  EXPECT_EQ(platform().read_from_clipboard(), text_item("copied", "{\"cursor\":3}"));
  EXPECT_NE(xclip_out("TARGETS").find("vav-text-hash"), std::string::npos);
  EXPECT_EQ(xclip_out("vav-text-hash"), format::encode_text_hash("copied"));

  // Another client's owner with our types: the hash decides, through the selection too.
  {
    FakeOwner owner(display(), FakeOwner::Mode::Serve,
                    {{"UTF8_STRING", "copied"}, {"vav-text-hash", format::encode_text_hash("copied")}, {"vav-metadata", "M"}});
    ASSERT_TRUE(owner.owned());
    EXPECT_EQ(platform().read_from_clipboard(), text_item("copied", "M"));
  }
  {
    // The hash belongs to "copied" but the text is "changed", as if the text had been replaced and
    // the rest left behind: the metadata M is dropped and the text kept.
    FakeOwner owner(display(), FakeOwner::Mode::Serve,
                    {{"UTF8_STRING", "changed"}, {"vav-text-hash", format::encode_text_hash("copied")}, {"vav-metadata", "M"}});
    EXPECT_EQ(platform().read_from_clipboard(), text_item("changed"));
  }
  xclip_in("plain");
  EXPECT_EQ(platform().read_from_clipboard(), text_item("plain"));
}

TEST_F(ClipboardX11Test, ImagesAndPathsTravelUnderTheirTypes) {
  {
    FakeOwner owner(display(), FakeOwner::Mode::Serve, {{"image/tiff", "TIFF"}, {"image/png", "PNG"}});
    ClipboardItem png;
    png.entries.emplace_back(Image::from_bytes(ImageFormat::Png, {'P', 'N', 'G'}));
    EXPECT_EQ(platform().read_from_clipboard(), png);
  }
  {
    FakeOwner owner(display(), FakeOwner::Mode::Serve,
                    {{"text/uri-list", "file:///tmp/a%20b\r\n"}, {"UTF8_STRING", "/tmp/a b"}});
    // %20 comes back as a space and the line end is not part of the path. The text follows as a
    // second entry, after the paths.
    ClipboardItem expected;
    expected.entries.emplace_back(ExternalPaths{{"/tmp/a b"}});
    expected.entries.emplace_back(ClipboardString{"/tmp/a b", std::nullopt});
    EXPECT_EQ(platform().read_from_clipboard(), expected);
  }
  // An image written alone is offered alone.
  ClipboardItem image;
  image.entries.emplace_back(Image::from_bytes(ImageFormat::Png, {0x89, 'P', 'N', 'G', 0, 1}));
  platform().write_to_clipboard(image);
  std::string targets = xclip_out("TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos);
  EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos);
  // The length is given because the bytes contain a zero, where a plain literal would end after
  // four of the six.
  EXPECT_EQ(xclip_out("image/png"), std::string("\x89PNG\0\x01", 6));
  EXPECT_EQ(platform().read_from_clipboard(), image);
  // File paths alone become a URI list with their text.
  ClipboardItem paths;
  paths.entries.emplace_back(ExternalPaths{{"/tmp/x y", "/tmp/z"}});
  platform().write_to_clipboard(paths);
  // The list escapes the space and closes each path with CR LF; the text has the paths unescaped,
  // with a newline between them and none at the end.
  EXPECT_EQ(xclip_out("text/uri-list"), "file:///tmp/x%20y\r\nfile:///tmp/z\r\n");
  EXPECT_EQ(xclip_out("UTF8_STRING"), "/tmp/x y\n/tmp/z");
}

TEST_F(ClipboardX11Test, TenMegabytesTravelIncrementallyBothWays) {
  std::string big(10 << 20, '\0');
  // A repeating alphabet instead of one letter, so a lost piece shifts what follows and shows in
  // the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  platform().write_to_clipboard(text_item(big));
  std::string out = xclip_out("UTF8_STRING");
  EXPECT_EQ(out.size(), big.size());
  EXPECT_TRUE(out == big);

  // Makes xclip's data differ from what the platform wrote, so a read answered from the platform's
  // own old contents would fail.
  big[12345] = '!';
  xclip_in(big);
  std::optional<ClipboardItem> read = platform().read_from_clipboard();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->entries.size(), 1u);
  EXPECT_TRUE(std::get<ClipboardString>(read->entries[0]).text == big);
}

TEST_F(ClipboardX11Test, AHostileOwnerCostsAtMostTheTimeOutAndOtherEventsWait) {
  // The owners that stop answering cost the per-step time-out, a few seconds at most; the one that
  // never stops sending costs its 64 MiB, however long the machine takes to move them.
  struct Case {
    const char* name;
    FakeOwner::Mode mode;
    bool bounded_by_the_time_out;
  };
  for (Case c : {Case{"never answers", FakeOwner::Mode::Silent, true},
                 Case{"answers garbage", FakeOwner::Mode::GarbageTargets, true},
                 Case{"stalls an incremental transfer", FakeOwner::Mode::StallIncr, true},
                 Case{"sends more than 64 MiB", FakeOwner::Mode::EndlessIncr, false}}) {
    // One type is listed so that the two incremental modes, which answer TARGETS properly, have a
    // text to be asked for and get as far as the transfer.
    FakeOwner owner(display(), c.mode, {{"UTF8_STRING", "never sent"}});
    ASSERT_TRUE(owner.owned()) << c.name;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform().read_from_clipboard(), std::nullopt) << c.name;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (c.bounded_by_the_time_out) EXPECT_LT(ms, 5000) << c.name;
  }
}

TEST_F(ClipboardX11Test, OnlyOurOwnContentsAnswerWithoutWaitingAndAnotherOwnerIsReadOnAThreadOfItsOwn) {
  // What a read that finishes later hands back, the main loop serving meanwhile.
  const auto received = [&](zoda::oneshot::Receiver<zoda::platform::ClipboardRead> receiver) {
    // The test is no coroutine, so it drives the awaiter by hand: await_ready is polled between
    // turns of the main loop, then await_resume takes the value.
    auto answer = receiver.operator co_await();
    EXPECT_TRUE(zoda_linux_test::run_loop_until(platform().dispatcher().main_loop(),
                                                [&] { return answer.await_ready(); }, 60'000));
    return answer.await_resume();
  };
  platform().write_to_clipboard(text_item("ours"));
  EXPECT_EQ(platform().read_from_clipboard_without_waiting(), text_item("ours"));
  std::optional<zoda::platform::ClipboardRead> own = received(platform().read_from_clipboard_async());
  // The outer optional says whether an answer was delivered, the inner value whether the read
  // succeeded, hence the two dereferences.
  ASSERT_TRUE(own && *own);
  EXPECT_EQ(**own, text_item("ours"));

  xclip_in("theirs ✓");
  // xclip_in returns when the server knows the new owner, which may be before the platform has
  // handled the event that tells it so.
  EXPECT_TRUE(zoda_linux_test::run_loop_until(platform().dispatcher().main_loop(), [&] {
    return !platform().read_from_clipboard_without_waiting();
  }, 10'000)) << "once another client took it, only a transfer can tell";
  std::optional<zoda::platform::ClipboardRead> theirs = received(platform().read_from_clipboard_async());
  ASSERT_TRUE(theirs && *theirs);
  EXPECT_EQ(**theirs, text_item("theirs ✓"));

  // An owner that never answers: the read ends in an error, and the main loop stayed free.
  FakeOwner owner(display(), FakeOwner::Mode::Silent, {{"UTF8_STRING", "never sent"}});
  ASSERT_TRUE(owner.owned());
  std::optional<zoda::platform::ClipboardRead> silent = received(platform().read_from_clipboard_async());
  ASSERT_TRUE(silent);
  EXPECT_FALSE(*silent);
}

TEST_F(ClipboardX11Test, EventsArrivingDuringTheWaitAreHandledAfterIt) {
  platform();
  FakeOwner owner(display(), FakeOwner::Mode::Silent);
  xcb_connection_t* other = xcb_connect(display().c_str(), nullptr);
  // A property change on the root reaches the platform's pump (the work area is watched).
  // (Once the owner hears the request, the platform is waiting for its answer.)
  std::thread poke([&] {
    EXPECT_TRUE(zoda_linux_test::within_seconds(60, [&] { return owner.requests() > 0; }));
    uint32_t area[4] = {0, 0, 640, 480};
    uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_change_property(other, XCB_PROP_MODE_REPLACE, root, intern(other, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, area);
    xcb_flush(other);
  });
  // Holds this thread while poke changes the property, and ends without contents because the owner
  // stays silent.
  EXPECT_EQ(platform().read_from_clipboard(), std::nullopt);
  poke.join();
  // The display's visible bounds follow the work area once the pump sees the put-aside event.
  ASSERT_FALSE(platform().displays().empty());
  EXPECT_TRUE(zoda_linux_test::run_loop_until(platform().dispatcher().main_loop(), [&] {
    return platform().displays().front()->visible_bounds().size.width.value == 640.0f;
  }, 10'000));
  uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  // The server outlives the test, and a leftover work area would change the display's bounds for
  // the tests that follow.
  xcb_delete_property(other, root, intern(other, "_NET_WORKAREA"));
  xcb_flush(other);
  xcb_disconnect(other);
}

TEST_F(ClipboardX11Test, TheClipboardManagerKeepsTheTextAfterExit) {
  FakeOwner manager(display(), FakeOwner::Mode::Manager);
  ASSERT_TRUE(manager.owned());
  platform().write_to_clipboard(text_item("kept after exit"));
  // Destroying the platform is the exit under test. It must not return before the manager has
  // answered, which is why saved_done() is checked right after it, without a wait.
  platform_.reset();
  EXPECT_TRUE(manager.saved_done());
  EXPECT_EQ(manager.saved(), "kept after exit");
}

TEST_F(ClipboardX11Test, ThePrimarySelectionTravelsBothWaysApartFromTheClipboard) {
  platform().write_to_clipboard(text_item("copied"));
  platform().write_to_primary(text_item("selected"));
  EXPECT_EQ(xclip_out("UTF8_STRING", "primary"), "selected");
  EXPECT_EQ(xclip_out("UTF8_STRING"), "copied");
  xclip_in("selected elsewhere", "UTF8_STRING", "primary");
  EXPECT_EQ(platform().read_from_primary(), text_item("selected elsewhere"));
  // Losing the primary selection to xclip must leave the clipboard's contents alone.
  EXPECT_EQ(platform().read_from_clipboard(), text_item("copied"));
}

TEST_F(ClipboardX11Test, TheFindBufferStaysInTheProcess) {
  EXPECT_EQ(platform().read_from_find_pasteboard(), std::nullopt);
  platform().write_to_find_pasteboard(text_item("needle"));
  EXPECT_EQ(platform().read_from_find_pasteboard(), text_item("needle"));
  EXPECT_EQ(platform().read_from_clipboard(), std::nullopt);
}

}  // namespace zoda_linux_x11_clipboard_test
