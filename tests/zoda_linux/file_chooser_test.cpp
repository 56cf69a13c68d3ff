// Open and save prompts through the desktop portal's file chooser, against a fake portal.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/zoda_linux/fake_portal.h"
#include "tests/zoda_linux/session_bus_fixture.h"
#include "zoda/async/async.h"
#include "zoda/async/oneshot.h"
#include "zoda_linux/services/file_chooser.h"

namespace {

using zoda::platform::NewPathPromptResult;
using zoda::platform::PathPromptOptions;
using zoda::platform::PathPromptResult;
using zoda_linux_test::FakePortal;
using Paths = std::vector<std::string>;

// Runs the platform's open and save prompts against a fake portal on the suite's session bus,
// checking both what the portal was asked and what the receiver answers. A test starts the portal
// at the suite's address and queues its answers before prompting; answer_of then runs the loop
// until the receiver resolves. Answers are layered: an empty outer optional means the receiver
// never answered, an error inside it means the prompt could not be shown, and an inner nullopt
// means nothing was chosen. The last test needs no bus and calls the URI filter directly.
class FileChooserPrompts : public zoda_linux_test::SessionBusSuite {
 protected:
  // The receiver's answer, awaited on the platform's loop; none when it never came.
  template <class T>
  std::optional<T> answer_of(zoda::oneshot::Receiver<T> receiver) {
    // The coroutine writes to these two locals through pointers. The task is declared after them,
    // so it is destroyed before they are.
    std::optional<T> answer;
    bool done = false;
    // Everything the coroutine needs is passed as a parameter, not captured: parameters move into
    // its frame, while the closure is a temporary that is gone once this statement ends.
    zoda::Task<void> task = platform().foreground_executor().spawn(
        [](zoda::oneshot::Receiver<T> r, std::optional<T>* into, bool* finished) -> zoda::Async<void> {
          std::optional<T> value = co_await r;
          *into = std::move(value);
          *finished = true;
        }(std::move(receiver), &answer, &done));
    // On a timeout the answer stays empty, and the callers' own ASSERT_TRUE stops the test.
    EXPECT_TRUE(run_until([&] { return done; }));
    return answer;
  }
};

TEST_F(FileChooserPrompts, OpenAnswersTheChosenFilesAndSkipsUrisThatAreNotLocalFiles) {
  FakePortal portal;
  ASSERT_TRUE(portal.start(address()));
  // Response code 0 carries the chosen URIs. The https and smb entries are dropped without failing
  // the rest; %20 decodes to a space and %C3%BC to the two UTF-8 bytes of ü.
  portal.answer({0, {"file:///home/someone/a%20b.txt", "https://example.com/x", "file:///tmp/%C3%BC",
                     "smb://server/share/file"}});
  auto answer = answer_of(platform().prompt_for_paths(PathPromptOptions{true, false, true, "Attach"}));
  ASSERT_TRUE(answer && answer->has_value());
  EXPECT_EQ(**answer, std::optional<Paths>(Paths{"/home/someone/a b.txt", "/tmp/ü"}));

  std::vector<FakePortal::Request> requests = portal.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "OpenFile");
  EXPECT_EQ(requests[0].options["multiple"], "true");
  EXPECT_EQ(requests[0].options["directory"], "false");
  EXPECT_EQ(requests[0].options["accept_label"], "Attach");
}

TEST_F(FileChooserPrompts, ACancelledChooserAnswersNoneAndFoldersAreAskedForAsSuch) {
  FakePortal portal;
  ASSERT_TRUE(portal.start(address()));
  // One queued answer for each pass below. Codes 1 and 2 must both come back as nullopt, not as an
  // error.
  portal.answer({1, {}});
  portal.answer({2, {}});
  for (int i = 0; i < 2; ++i) {
    auto answer = answer_of(platform().prompt_for_paths(PathPromptOptions{false, true, false, std::nullopt}));
    ASSERT_TRUE(answer && answer->has_value());
    EXPECT_EQ(**answer, std::nullopt);
  }
  std::vector<FakePortal::Request> requests = portal.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].options["directory"], "true");
  EXPECT_EQ(requests[0].options["multiple"], "false");
  EXPECT_FALSE(requests[0].options.contains("accept_label"));
  // The portal builds the request's object path from this token, so two prompts sharing one would
  // collide.
  EXPECT_NE(requests[0].options["handle_token"], requests[1].options["handle_token"]);
}

TEST_F(FileChooserPrompts, SaveStartsInTheFolderWithTheSuggestedNameAndAnswersThePath) {
  FakePortal portal;
  ASSERT_TRUE(portal.start(address()));
  portal.answer({0, {"file:///home/someone/report.txt"}});
  portal.answer({1, {}});
  auto chosen = answer_of(platform().prompt_for_new_path("/home/someone", std::string("report.txt")));
  ASSERT_TRUE(chosen && chosen->has_value());
  EXPECT_EQ(**chosen, std::optional<std::string>("/home/someone/report.txt"));
  auto cancelled = answer_of(platform().prompt_for_new_path("/tmp", std::nullopt));
  ASSERT_TRUE(cancelled && cancelled->has_value());
  EXPECT_EQ(**cancelled, std::nullopt);

  std::vector<FakePortal::Request> requests = portal.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "SaveFile");
  EXPECT_EQ(requests[0].options["current_folder"], "/home/someone");
  EXPECT_EQ(requests[0].options["current_name"], "report.txt");
  // A nullopt name leaves the option out altogether instead of sending an empty name.
  EXPECT_FALSE(requests[1].options.contains("current_name"));
}

TEST_F(FileChooserPrompts, WithoutAPortalTheReceiversAnswerTheError) {
  auto open = answer_of(platform().prompt_for_paths({}));
  ASSERT_TRUE(open.has_value());
  ASSERT_FALSE(open->has_value());
  EXPECT_NE(open->error().to_string().find("no file chooser available"), std::string::npos);
  auto save = answer_of(platform().prompt_for_new_path("/tmp", std::nullopt));
  ASSERT_TRUE(save && !save->has_value());
  EXPECT_NE(save->error().to_string().find("no file chooser available"), std::string::npos);
}

// A host of localhost counts as local, any other host does not. %00 drops the whole URI, since a
// path cannot hold a NUL, while %2F decodes to a slash and gives /g/h.
TEST(FileChooserUris, OnlyLocalFileUrisBecomePaths) {
  EXPECT_EQ(zoda_linux::services::chosen_paths({"file:///a", "file://localhost/b", "file://elsewhere/c", "http://d",
                                                "file:///e%00f", "file:///g%2Fh"}),
            (Paths{"/a", "/b", "/g/h"}));
}

}  // namespace
