// Hostile requests to mirvo-app on a private X server with a private core and a temporary home,
// sent through the control socket as any program of the user could: arguments of a wrong type,
// with NUL bytes or past their bounds are refused with their messages and change nothing, a
// screenshot path with a NUL never writes the file it would cut to, an unknown layout is an
// error, and layouts of more nodes than the window can draw are refused, from a file and from
// layout.set, while the window goes on answering.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

class AppRequestsOnX11 : public window_x11_test::AppOnX11 {
 protected:
  std::string socket() const {
    for (const auto& entry : fs::recursive_directory_iterator(temp_.at("run")))
      if (entry.path().filename() == "mirvo-app.sock") return entry.path().string();
    return {};
  }
  // One request line as any client writes it (the command line cannot pass NUL bytes or
  // arguments of megabytes), and the window's answer.
  json::Value request(const json::Value& request) const {
    const std::string path = socket();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      ADD_FAILURE() << "cannot connect to " << path;
      return {};
    }
    std::string line = json::to_string(request) + "\n";
    for (std::string_view rest = line; !rest.empty();) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    auto value = json::parse(answer);
    EXPECT_TRUE(value) << answer;
    return value ? *value : json::Value();
  }
  json::Value run_command(std::string_view name, std::string_view args) const {
    json::Value r = json::Value::object();
    r.set("do", name);
    r.set("args", json::parse(args).value());
    return request(r);
  }
  static std::string error_of(const json::Value& reply) {
    const json::Value* error = reply.find("error");
    return error && error->is_string() ? *error->as_string() : "(no error: " + json::to_string(reply) + ")";
  }
  // A column of `blocks` terminal blocks.
  static json::Value column(size_t blocks) {
    json::Value tree = json::parse(R"({"id":"root","type":"column","children":[]})").value();
    for (size_t i = 0; i < blocks; ++i) {
      json::Value block = json::parse(R"({"type":"block","content":{"terminal":"t"}})").value();
      block.set("id", "b" + std::to_string(i));
      tree.find("children")->push_back(std::move(block));
    }
    return tree;
  }
  bool answers() const { return app({"status"}).exit.success(); }
};

}  // namespace

TEST_F(AppRequestsOnX11, BadArgumentsAreRefusedWithTheirMessagesAndChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const json::Value made = reply({"do", "space.new", "--name", "work"});
  ASSERT_TRUE(made.find("terminal")) << json::to_string(made);
  const std::string space = *made.find("space")->as_string();
  const std::string tab = *made.find("tab")->as_string();
  const std::string listed = json::to_string(reply({"ls"}));

  const std::string huge_name(3 << 20, 'n');
  struct Case {
    std::string command;
    std::string args;
    std::string error;
  } cases[] = {
      {"space.new", R"({"folder":"/tmp\u0000/etc"})", "space.new: argument folder holds a NUL byte"},
      {"space.new", R"({"argv":["/bin/sh","-c","touch /tmp/x\u0000"]})", "space.new: argument argv holds a NUL byte"},
      {"tab.new", R"({"argv":["/bin/sh",5]})", "tab.new: argument argv must be an array of strings"},
      {"tab.new", R"({"argv":"/bin/sh"})", "tab.new: argument argv must be an array of strings"},
      {"tab.new", R"({"name":7})", "tab.new: argument name must be a string (or null to omit it)"},
      {"space.rename", R"({"id":")" + space + R"(","name":")" + huge_name + R"("})",
       "space.rename: argument name is longer than 1024 bytes"},
      {"tab.rename", R"({"id":")" + tab + R"(","name":"a\u0000b"})", "tab.rename: argument name holds a NUL byte"},
      {"pane.split", R"({"direction":"down","argv":[["nested"]]})", "pane.split: argument argv must be an array of strings"},
      {"layout.resize", R"({"id":"main","px":1e12})", "layout.resize px is a size from 0 to 16384, not 1000000000000.0"},
      {"layout.resize", R"({"id":"main","px":3.4e38})", "layout.resize px is a size from 0 to 16384, not 3.4e38"},
      {"layout.resize", R"({"id":"main","px":-1})", "layout.resize px is a size from 0 to 16384, not -1"},
      {"layout.resize", R"({"id":"main","weight":"2"})", "layout.resize weight must be a number (or null to omit it)"},
      {"layout.switch", R"({"name":"nowhere"})", "no layout \"nowhere\" in layouts/"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(run_command(c.command, c.args)), c.error) << c.command << " " << c.args.substr(0, 200);
  EXPECT_EQ(json::to_string(reply({"ls"})), listed) << "no refused request changed a space, tab or pane";
  EXPECT_EQ(*reply({"status"}).find("layout"), json::Value("panes"));
  EXPECT_EQ(window_x11_test::app_file_text(home() + "/layouts/panes.json"),
            window_x11_test::app_file_text(std::string(MIRVO_X11_FIXTURES) + "/panes.json"))
      << "no refused size was saved";

  // "<file>\0.png" passes a ".png" check but names <file> for the system: refused, <file> kept.
  const std::string profile = temp_.at("home") + "/.profile";
  std::ofstream(profile) << "export KEPT=1\n";
  json::Value shot = json::Value::object();
  shot.set("shot", profile + std::string("\0.png", 5));
  EXPECT_EQ(error_of(request(shot)), "cannot save screenshot: the path must not hold control characters");
  EXPECT_EQ(window_x11_test::app_file_text(profile), "export KEPT=1\n");
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}

TEST_F(AppRequestsOnX11, LayoutsOfMoreNodesThanTheWindowDrawsAreRefusedAndTheWindowAnswers) {
  std::ofstream(home() + "/layouts/huge.json") << json::to_string(column(10'000));
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const std::string panes = window_x11_test::app_file_text(home() + "/layouts/panes.json");

  // By layout.set: refused with the reader's message, nothing changed.
  json::Value args = json::Value::object();
  args.set("layout", column(10'000));
  json::Value set = json::Value::object();
  set.set("do", "layout.set");
  set.set("args", std::move(args));
  EXPECT_EQ(error_of(request(set)).substr(0, 40), "layout: a tree holds at most 1000 nodes");
  EXPECT_EQ(window_x11_test::app_file_text(home() + "/layouts/panes.json"), panes);
  EXPECT_TRUE(answers());

  // By file: not applied, reported against that file, and the window answers on.
  EXPECT_TRUE(app({"do", "layout.switch", "--name", "huge"}).exit.success());
  const json::Value status = reply({"status"});
  EXPECT_EQ(*status.find("layout"), json::Value("huge"));
  const std::string errors = json::to_string(*status.find("errors"));
  EXPECT_NE(errors.find("layouts/huge.json was not applied: a tree holds at most 1000 nodes"), std::string::npos) << errors;
  EXPECT_TRUE(answers());

  // A tree of just under the limit is taken and drawn.
  EXPECT_TRUE(app({"do", "layout.switch", "--name", "panes"}).exit.success());
  args = json::Value::object();
  args.set("layout", column(900));
  set.set("args", std::move(args));
  EXPECT_EQ(json::to_string(request(set)), R"({"ok":true})");
  const std::string shot = temp_.at("tmp") + "/tall.png";
  EXPECT_EQ(app({"shot", shot}).out, shot + "\n");
  EXPECT_TRUE(answers());
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}
