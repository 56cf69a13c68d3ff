// Every reader of the home folder's files against what a careless or hostile hand may leave
// there: pipes and devices, huge files, nesting without end inside and outside strings, huge
// numbers, endless names, bytes that are not UTF-8, members given twice, and links where files
// are written. Each reader gives a short problem text (or accepts the file), keeps what it had,
// writes nothing outside the home folder, and never hangs or crashes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "src/keys/keys.h"
#include "src/layout/node.h"
#include "src/layout_sync/layout_sync.h"
#include "src/mirror/mirror.h"
#include "src/persist/persist.h"
#include "src/programs/programs.h"
#include "src/settings/person.h"
#include "src/settings/theme.h"
#include "tests/app/settings/settings_home.h"

namespace {

namespace fs = std::filesystem;
namespace keys = mirvo_app::keys;
namespace layout = mirvo_app::layout;
namespace layout_sync = mirvo_app::layout_sync;
namespace mirror = mirvo_app::mirror;
namespace persist = mirvo_app::persist;
namespace programs = mirvo_app::programs;
namespace settings = mirvo_app::settings;

enum class Hostile {
  Pipe,        // a named pipe: reading it whole would wait forever
  Device,      // a link to /dev/zero: reading it whole would never end
  Huge,        // more than the size limit
  DeepString,  // a string of 1 MiB of '(' where the reader wants a word (a predicate, for keys)
  DeepJson,    // arrays nested 100,000 deep
  HugeNumber,  // 1e400
  LongName,    // a member name of 1 MiB
  BadUtf8,     // bytes that are not UTF-8
  Duplicate,   // a member given twice
};
constexpr Hostile hostile_kinds[] = {Hostile::Pipe,       Hostile::Device,   Hostile::Huge,    Hostile::DeepString,
                                     Hostile::DeepJson,   Hostile::HugeNumber, Hostile::LongName, Hostile::BadUtf8,
                                     Hostile::Duplicate};
const char* kind_name(Hostile k) {
  constexpr const char* names[] = {"pipe", "device", "huge", "deep string", "deep json", "huge number",
                                   "long name", "bad utf-8", "duplicate"};
  return names[static_cast<int>(k)];
}

const std::string parens(1 << 20, '(');
const std::string long_name(1 << 20, 'n');
const std::string deep_json = std::string(100'000, '[') + std::string(100'000, ']');

// The JSON texts of one reader: one member of its own for each kind that is about content.
struct Texts {
  std::string good, deep_string, huge_number, long_name, bad_utf8, duplicate;
};

class HostileFiles : public settings_test::Home {
 protected:
  void TearDown() override {
    fs::remove(path("programs.json"));
    (void)programs::load();  // the shipped table again
    Home::TearDown();
  }

  // Puts the hostile thing where the reader looks.
  void plant(const std::string& relative, Hostile kind, const Texts& texts) {
    const std::string at = path(relative);
    fs::create_directories(fs::path(at).parent_path());
    fs::remove(at);
    switch (kind) {
      case Hostile::Pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case Hostile::Device: fs::create_symlink("/dev/zero", at); break;
      case Hostile::Huge: write(relative, std::string(persist::max_file_size, ' ') + texts.good); break;
      case Hostile::DeepString: write(relative, texts.deep_string); break;
      case Hostile::DeepJson: write(relative, deep_json); break;
      case Hostile::HugeNumber: write(relative, texts.huge_number); break;
      case Hostile::LongName: write(relative, texts.long_name); break;
      case Hostile::BadUtf8: write(relative, texts.bad_utf8); break;
      case Hostile::Duplicate: write(relative, texts.duplicate); break;
    }
  }

  // Runs every kind against one reader: `read` gives the problem text (nothing when the file was
  // accepted or quietly passed over); `kept` says whether the reader still holds what it had.
  void run(const std::string& relative, const Texts& texts, const std::function<std::optional<std::string>()>& read,
           const std::function<bool()>& kept) {
    for (Hostile kind : hostile_kinds) {
      SCOPED_TRACE(relative + ": " + kind_name(kind));
      write(relative, texts.good);
      EXPECT_EQ(read(), std::nullopt) << "the good text is accepted";
      plant(relative, kind, texts);
      std::optional<std::string> problem = read();
      if (problem) {
        EXPECT_LT(problem->size(), 2000u) << problem->substr(0, 300);
        EXPECT_EQ(problem->find(std::string(200, '(')), std::string::npos);
        EXPECT_EQ(problem->find(std::string(200, 'n')), std::string::npos);
        EXPECT_TRUE(kept()) << *problem;
      }
      if (kind == Hostile::Pipe || kind == Hostile::Device || kind == Hostile::Huge) EXPECT_TRUE(problem) << "refused";
      fs::remove(path(relative));
    }
  }

  std::optional<std::string> error_file(const std::string& name) const {
    return exists(name + ".error") ? std::optional<std::string>(read(name + ".error")) : std::nullopt;
  }
};

TEST_F(HostileFiles, KeyFile) {
  keys::KeyApp app;
  const Texts texts{std::string(keys::default_text()),
                    R"({"layout:)" + parens + R"(": {"cmd-a": "tab.new"}})",
                    R"({"global": {"cmd-a": 1e400}})",
                    R"({"global": {")" + long_name + R"(": "tab.new"}})",
                    "{\"global\": {\"cmd-a\": \"tab.new\xff\"}}",
                    R"({"global": {"cmd-a": "tab.new", "cmd-a": "tab.close"}})"};
  uint64_t installed = 0;
  run("keys.json", texts,
      [&] {
        keys::reload(app);
        auto problem = error_file("keys");
        if (!problem) installed = app.keymap.change_count;
        return problem;
      },
      [&] { return app.keymap.change_count == installed; });
  // Nesting below the length limit is refused by depth.
  write("keys.json", R"({"layout:)" + std::string(1000, '(') + R"(": {"cmd-a": "tab.new"}})");
  keys::reload(app);
  EXPECT_NE(read("keys.error").find(": nested deeper than 32 levels"), std::string::npos) << read("keys.error");
  write("keys.json", R"({"mod:)" + std::string(200'000, '!') + R"(": {"cmd-a": "tab.new"}})");
  keys::reload(app);
  EXPECT_NE(read("keys.error").find("\xE2\x80\xA6: longer than 1024 bytes"), std::string::npos) << read("keys.error");
}

TEST_F(HostileFiles, SettingsFile) {
  settings::Person person;
  const Texts texts{R"({"zoom": 1.5})",
                    R"({"appearance": ")" + parens + R"("})",
                    R"({"zoom": 1e400})",
                    R"({")" + long_name + R"(": 1})",
                    "{\"font\": \"\xff\"}",
                    R"({"zoom": 1, "zoom": 1})"};
  run("settings.json", texts,
      [&] {
        settings::reload_person(person);
        return error_file("settings");
      },
      [&] { return person.zoom == 1.5f; });
}

TEST_F(HostileFiles, ThemeFiles) {
  const std::string good(settings::shipped_themes()[1].text);
  const Texts texts{good,
                    R"({"background": ")" + parens + R"("})",
                    R"({"background": 1e400})",
                    R"({")" + long_name + R"(": 1})",
                    "{\"background\": \"#\xff\"}",
                    R"({"background": "#000000", "background": "#000000"})"};
  run("themes/mine.json", texts,
      [&]() -> std::optional<std::string> {
        auto palette = settings::palette("mine");
        if (palette) return std::nullopt;
        return palette.error();
      },
      [] { return true; });  // nothing is kept: the theme in force stays until one loads
}

TEST_F(HostileFiles, ProgramTable) {
  const Texts texts{R"({"programs": {}})",
                    R"({"programs": {"vim": {"name": ")" + parens + R"("}}})",
                    R"({"shells": [1e400]})",
                    R"({"programs": {")" + long_name + R"(": {"run": [1]}}})",
                    "{\"shells\": [\"\xff\"]}",
                    R"({"shells": [], "shells": []})"};
  run("programs.json", texts,
      [&] {
        programs::reload();
        return error_file("programs");
      },
      [] { return programs::table() == programs::defaults(); });
}

// The window reads a layout file whole and parses it as one node.
TEST_F(HostileFiles, LayoutFiles) {
  const Texts texts{R"({"type": "row", "children": []})",
                    R"({"type": ")" + parens + R"("})",
                    R"({"type": "row", "children": [], "gap": 1e400})",
                    R"({"type": "row", "children": [], ")" + long_name + R"(": 1})",
                    "{\"type\": \"row\", \"children\": [], \"title\": \"\xff\"}",
                    R"({"type": "row", "type": "row", "children": []})"};
  run("layouts/main.json", texts,
      [&]() -> std::optional<std::string> {
        auto text = persist::read_text_file(path("layouts/main.json"));
        if (!text) return text.error().message;
        auto node = layout::Node::parse(*text);
        if (!node) return node.error();
        return std::nullopt;
      },
      [] { return true; });
}

// Click states and views that cannot be read are passed over: an empty state, no view.
TEST_F(HostileFiles, ClickStateAndView) {
  const Texts clicks{R"({"nodes": {}})",
                     R"({"nodes": {"a": {"active": ")" + parens + R"("}}, "theme": ")" + parens + R"("})",
                     R"({"nodes": {"a": {"font_size": 1e400}}})",
                     R"({"nodes": {")" + long_name + R"(": {}}})",
                     "{\"nodes\": {\"\xff\": {}}}",
                     R"({"nodes": {}, "nodes": {}})"};
  for (Hostile kind : hostile_kinds) {
    SCOPED_TRACE(kind_name(kind));
    plant("layouts/.state/main.json", kind, clicks);
    const layout_sync::State state = layout_sync::load_state(path("layouts/.state/main.json"));
    if (kind != Hostile::DeepString && kind != Hostile::LongName) EXPECT_EQ(state, layout_sync::State{});
    fs::remove(path("layouts/.state/main.json"));
  }
  const Texts views{R"({"active": "a"})",
                    R"({"active": ")" + parens + R"("})",
                    R"({"tabs": {"t": {"settled": 1e400}}})",
                    R"({")" + long_name + R"(": 1})",
                    "{\"active\": \"\xff\"}",
                    R"({"active": "a", "active": "b"})"};
  for (Hostile kind : hostile_kinds) {
    SCOPED_TRACE(kind_name(kind));
    plant("view.json", kind, views);
    std::optional<mirror::View> view = mirror::View::load(path("view.json"));
    if (kind != Hostile::DeepString && kind != Hostile::LongName) EXPECT_EQ(view, std::nullopt);
    fs::remove(path("view.json"));
  }
}

// The shipped icons are compared with what is there and written again where they differ; a pipe
// or device in an icon's place is neither read nor replaced.
TEST_F(HostileFiles, IconFiles) {
  programs::install_icons();
  const std::string icon = "icons/" + std::string(programs::shipped_icons()[0].name);
  for (Hostile kind : {Hostile::Pipe, Hostile::Device, Hostile::Huge, Hostile::BadUtf8}) {
    SCOPED_TRACE(kind_name(kind));
    plant(icon, kind, {"", "", "", "", "\xff", ""});
    programs::install_icons();
    if (kind == Hostile::Pipe) EXPECT_TRUE(fs::is_fifo(path(icon)));
    if (kind == Hostile::Device) EXPECT_TRUE(fs::is_symlink(path(icon)));
    if (kind == Hostile::Huge || kind == Hostile::BadUtf8) EXPECT_EQ(read(icon), programs::shipped_icons()[0].bytes);
    fs::remove(path(icon));
  }
}

// Links where files are written: a link to a missing file never makes the application create
// the default file elsewhere, and a pipe or device at the end of a link is never replaced.
TEST_F(HostileFiles, LinksWhereFilesAreWritten) {
  const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
  fs::create_directories(outside);
  struct Remove {
    fs::path folder;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } remove{outside};

  fs::create_symlink(outside / "keys.json", path("keys.json"));
  EXPECT_FALSE(keys::load());
  fs::create_symlink(outside / "settings.json", path("settings.json"));
  EXPECT_FALSE(settings::load_person());
  fs::create_directories(path("themes"));
  fs::create_symlink(outside / "win98.json", path("themes/win98.json"));
  settings::install_themes();
  EXPECT_TRUE(fs::is_empty(outside));

  ASSERT_EQ(::mkfifo((outside / "pipe").c_str(), 0600), 0);
  fs::create_symlink(outside / "pipe", path("view.json"));
  auto saved = mirror::View{}.save(path("view.json"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, (outside / "pipe").string() + " is not a regular file");
  fs::create_directories(path("layouts/.state"));
  fs::create_symlink("/dev/null", path("layouts/.state/main.json"));
  layout_sync::State clicks;
  clicks.nodes["a"].hidden = true;
  std::string last;
  EXPECT_FALSE(layout_sync::save_state(path("layouts/.state/main.json"), clicks, layout::Node::empty(), last));
  EXPECT_TRUE(fs::is_fifo(outside / "pipe"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
