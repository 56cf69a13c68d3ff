// The shell host's command line and what its modes prepare: arguments and their refusals, the
// help text, the check's report, the log lines, the local manifest and access, the palette and
// the window options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "kit/base/theme/theme.h"
#include "kit/shell/app/app_root.h"
#include "kit/shell/host/command_line.h"
#include "kit/shell/policy/policy.h"
#include "tests/app/restore.h"
#include "tests/shell/temp_tree.h"
#include "tests/support/log_lines.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace host_command_line_test {

namespace host = rizi_vivuz::host;
using Kind = host::ParsedArguments::Kind;

// Checks what the shell host does before an application runs, by calling its functions directly
// and comparing exact text and values. Tables and literals pin the argument rules, the help page,
// the check report and the log format. The access test works on a temporary folder with changed
// environment variables and reads the result back from the process-wide default policy, which it
// resets between situations and at its end. The last test needs a running test application,
// because the palette and the window options are tied to one.
struct ArgumentCase {
  std::vector<std::string> args;
  Kind kind;
  std::string expected;  // the refusal, or the directory
  // Rows that leave this out expect a plain run, which applies to the mode rows without a command
  // word.
  host::Command command = host::Command::run;
};

TEST(HostCommandLine, Arguments) {
  // Help and version win even beside an unknown flag, and help wins over version in either order.
  // `check` and `types` are command words in first place only: in `check check dir` the second
  // `check` is the directory, so `dir` is the argument too many. Flags alone do not stand in for a
  // directory.
  const ArgumentCase cases[] = {
      {{"--bogus", "--help"}, Kind::help, ""},
      {{"x", "-h"}, Kind::help, ""},
      {{"-x", "--version"}, Kind::version, ""},
      {{"-V", "--help"}, Kind::help, ""},  // help first
      {{"app"}, Kind::mode, "app"},
      {{"check", "app", "--print-spec"}, Kind::mode, "app", host::Command::check},
      {{"types", "app"}, Kind::mode, "app", host::Command::types},
      {{""}, Kind::mode, ""},  // an empty argument is a directory
      {{"x", "check"}, Kind::refused, "unexpected argument `check`; rizi-vivuz runs one application directory"},
      {{"check", "check", "dir"}, Kind::refused, "unexpected argument `dir`; rizi-vivuz runs one application directory"},
      {{"-x"}, Kind::refused, "unknown flag `-x`"},
      {{"app", "--watchh"}, Kind::refused, "unknown flag `--watchh`"},
      {{}, Kind::refused, "expected an application directory"},
      {{"--watch", "--dev"}, Kind::refused, "expected an application directory"},
  };
  for (const ArgumentCase& c : cases) {
    host::ParsedArguments parsed = host::parse_command_line(c.args);
    std::string joined;
    // Brackets keep the arguments apart in a failure message, so an empty argument shows as `[]`
    // instead of vanishing.
    for (const std::string& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(parsed.kind, c.kind) << joined;
    if (c.kind == Kind::refused) {
      EXPECT_EQ(parsed.refusal, c.expected) << joined;
    }
    // The directory and command are compared for mode rows alone; in help and version rows the
    // empty text is just a filler.
    if (c.kind == Kind::mode) {
      EXPECT_EQ(parsed.line.directory, c.expected) << joined;
      EXPECT_EQ(parsed.line.command, c.command) << joined;
    }
  }
  // Flags may stand before or after the directory, and repeating one is not an error.
  host::ParsedArguments flags = host::parse_command_line(std::vector<std::string>{"--watch", "a", "--dev", "--dev", "--print-spec"});
  EXPECT_TRUE(flags.line.watch && flags.line.development && flags.line.print_spec);
  // The refusal text ends with a newline of its own, unlike the help text below, which stops after
  // its last word.
  EXPECT_EQ(host::refusal_text("rizi-vivuz", "unknown flag `-x`"),
            "rizi-vivuz: unknown flag `-x`\nTry `rizi-vivuz --help` for the accepted arguments.\n");
}

TEST(HostCommandLine, HelpText) {
  // A raw string, so every space and line break counts, including the column alignment. Changing
  // an option's description means changing it here as well.
  const std::string expected = R"(rizi-vivuz 0.7.1

Usage: rizi-vivuz <directory> [options]
       rizi-vivuz check <directory> [--print-spec]
       rizi-vivuz types <directory>

Arguments:
  <directory>  The application root, or the main.js inside it.

Commands:
  types        Write zoda-deck.d.ts next to the application, so an editor — or a
               model writing the code — sees the whole API and catches a
               mistyped style method before it runs.
  check        Load the application, build its description, and materialize its
               eager native elements in a hidden window. Exit 0 on success or
               1 on load, render, or registered-component materialization errors.
               Does not check layout, paint, deferred slots, nested view renders,
               or later interaction and asynchronous states.

Options:
  --watch      Reload the application when its sources change.
  --dev        Development mode: implies --watch, and relaxes the sandbox.
  --print-spec With check, also print the element description that was built.
  --help       Print this message and exit.
  --version    Print the version and exit.)";
  EXPECT_EQ(host::help("rizi-vivuz", "0.7.1"), expected);
}

TEST(HostCommandLine, CheckReports) {
  // An outcome that was told nothing counts as a failure with status 1, so a window that fails to
  // open cannot pass as a successful check.
  host::CheckOutcome none;
  EXPECT_EQ(none.report("dir").err, "check did not run: the window never opened\n");
  EXPECT_EQ(none.report("dir").status, 1);
  host::CheckOutcome passed;
  passed.succeed("div\n  text", false);
  EXPECT_EQ(passed.report("./app").out, "check passed: ./app\n");
  EXPECT_EQ(passed.report("./app").status, 0);
  // Records success again on the same object, now asking for the description, which is printed
  // ahead of the verdict.
  passed.succeed("div\n  text", true);
  EXPECT_EQ(passed.report("./app").out, "div\n  text\ncheck passed: ./app\n");
  // A failure overrides a success recorded earlier. The first message is kept and the second
  // dropped, so the report names the earliest cause.
  host::CheckOutcome failed;
  failed.succeed("div", true);
  failed.fail("first: cause");
  failed.fail("second");
  host::CheckOutcome::Report r = failed.report("./app");
  EXPECT_EQ(r.err, "first: cause\n\ncheck failed: ./app\n");
  EXPECT_EQ(r.out, "");  // no description for a failed check
  EXPECT_EQ(r.status, 1);
}

TEST(HostCommandLine, LogLines) {
  using support::log::Level;
  // Level names are padded to five characters before the separating space, so WARN and INFO are
  // followed by two spaces and ERROR by one, and the targets line up.
  EXPECT_EQ(host::StderrSubscriber::format(Level::Warn, "rizi_vivuz::host", "storage is unavailable: x", {}),
            "WARN  rizi_vivuz::host: storage is unavailable: x");
  // Fields follow the message in the order given. Values are put in quotes even when they are
  // numbers, which keeps `a b` readable as one value.
  const support::log::Field fields[] = {{"path", "a b"}, {"count", "3"}};
  EXPECT_EQ(host::StderrSubscriber::format(Level::Error, "t", "m", fields), "ERROR t: m path=\"a b\" count=\"3\"");
  EXPECT_EQ(host::StderrSubscriber::format(Level::Info, "t", "m", {}), "INFO  t: m");
}

TEST(HostCommandLine, LocalManifestAndAccess) {
  shell_test::TempTree tree;
  // Saves both variables before the test changes them, because the environment belongs to the
  // whole process.
  mirvo_test::RestoreEnv env({"XDG_DATA_HOME", "HOME"});
  ::setenv("XDG_DATA_HOME", tree.at("data").c_str(), 1);
  tree.folder("app");
  // A folder without a manifest is a normal case: there is neither a manifest nor a failure. A
  // manifest that cannot be accepted sets the failure instead.
  EXPECT_FALSE(host::read_local_manifest(tree.at("app")).manifest);
  EXPECT_FALSE(host::read_local_manifest(tree.at("app")).failure);
  tree.file("app/rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "main.js", "nope": 1})");
  std::optional<std::string> failure = host::read_local_manifest(tree.at("app")).failure;
  ASSERT_TRUE(failure);
  // Compares just the start of the message, up to the unknown field, and leaves the rest of the
  // wording open.
  EXPECT_TRUE(failure->starts_with("invalid " + tree.at("app/rizi-vivuz.json") + ": unknown field `nope`")) << *failure;
  // Asks for file roots that must not be honoured, switches storage off and clipboard writing on,
  // so each rule of the merge below has something to show.
  tree.file("app/rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "main.js",
    "capabilities": {"fs": {"read": ["/etc"], "write": ["."]}, "storage": false, "clipboard": {"write": true}}})");
  host::LocalManifest manifest = host::read_local_manifest(tree.at("app"));
  ASSERT_TRUE(manifest.manifest);

  // The manifest's grants, but the file roots are the application's own folders.
  host::grant_local_access(tree.at("app"), &*manifest.manifest);
  // The data folder is named after an identity computed from the application's path, not after the
  // `id` in the manifest.
  const std::string identity = rizi_vivuz::app_root::path_identity(tree.at("app"));
  const std::string data = tree.at("data/rizi-vivuz/apps/" + identity);
  struct stat st{};
  EXPECT_EQ(::stat(data.c_str(), &st), 0);  // made
  zoda::Rc<rizi_vivuz::policy::Policy> policy = rizi_vivuz::policy::default_policy();
  EXPECT_EQ(policy->application(), identity);
  const rizi_vivuz::capability::Capabilities& c = policy->capabilities();
  // `/etc` and `.` from the manifest are gone. The application may read its own folder and its
  // data folder, but write to the data folder alone, so it cannot change its own sources.
  EXPECT_EQ(c.read_roots(), (std::vector<std::string>{tree.at("app"), data}));
  EXPECT_EQ(c.write_roots(), (std::vector<std::string>{data}));
  // The manifest does not mention exit, so this grant comes from running locally. Storage and
  // clipboard keep what the manifest says.
  EXPECT_TRUE(c.process_exit);
  EXPECT_FALSE(c.storage);
  EXPECT_TRUE(c.clipboard_write);
  // Without a manifest: storage, exit and the two folders.
  rizi_vivuz::policy::set_default(rizi_vivuz::policy::Policy());
  // The default policy was just reset, so what is found next comes from this call and not from the
  // earlier grant.
  host::grant_local_access(tree.at("app"), nullptr);
  EXPECT_TRUE(rizi_vivuz::policy::default_policy()->capabilities().storage);
  // A data folder that cannot be made: one warning, nothing granted.
  rizi_vivuz::policy::set_default(rizi_vivuz::policy::Policy());
  // A regular file stands where a parent folder is needed, so creating the path below it fails
  // whatever the user's permissions are.
  tree.file("blocked", "a file where the data folder would go");
  ::setenv("XDG_DATA_HOME", tree.at("blocked").c_str(), 1);
  {
    support_test::LogLines log("warn");
    host::grant_local_access(tree.at("app"), nullptr);
    // The search text stops at the colon, leaving the system's own reason out of the comparison.
    EXPECT_EQ(log.count("storage is unavailable: cannot create " + tree.at("blocked/rizi-vivuz/apps/" + identity) + ": "),
              1u);
  }
  // Exit was granted in the manifest case above, so its absence shows that the call gave up before
  // setting a policy.
  EXPECT_FALSE(rizi_vivuz::policy::default_policy()->capabilities().process_exit);
  // No home folder at all.
  ::setenv("XDG_DATA_HOME", "", 1);
  ::setenv("HOME", "relative", 1);
  {
    // An empty XDG_DATA_HOME and a relative HOME count as unusable, so no folder is created
    // relative to the working directory. A fresh capture keeps this count apart from the previous
    // warning.
    support_test::LogLines log("warn");
    host::grant_local_access(tree.at("app"), nullptr);
    EXPECT_EQ(log.count("storage is unavailable: cannot locate the application data folder: set HOME or XDG_DATA_HOME "
                        "to an absolute folder"),
              1u);
  }
  // The default policy outlives the test, so it is put back for whichever test runs next in this
  // process.
  rizi_vivuz::policy::set_default(rizi_vivuz::policy::Policy());
}

TEST(HostCommandLine, PaletteAndWindows) {
  zoda_test::TestApp t;
  t.update([](zoda::App& app) {
    host::install_palette(app);
    const dedo_rive::theme_tokens::ColorTokens& c = dedo_rive::theme::Theme::global(app).tokens.colors;
    // The theme stores colours as HSLA, so the expected value goes through the same conversion
    // instead of being written out as rounded decimals.
    EXPECT_EQ(c.destructive, zoda::color::rgb(0xef4444).to_hsla());
    EXPECT_EQ(c.primary, zoda::color::rgb(0x171717).to_hsla());
    EXPECT_EQ(c.ring, zoda::color::rgb(0xa3a3a3).to_hsla());
    EXPECT_EQ(c.selection, dedo_rive::theme_tokens::ColorTokens::default_selection());  // not in the palette
    zoda::WindowOptions shown = host::window_options("/apps/hello", "rizi-vivuz", app);
    // The title joins the last part of the directory to the program name with an em dash, written
    // here as its three UTF-8 bytes.
    EXPECT_EQ(shown.title, "hello \xE2\x80\x94 rizi-vivuz");
    EXPECT_EQ(shown.window_bounds->bounds.size, (zoda::Size<zoda::Pixels>{zoda::px(880), zoda::px(720)}));
    EXPECT_TRUE(shown.show && shown.focus);
    // The root directory has no last part, so the program name stands alone, without a dash.
    EXPECT_EQ(host::window_options("/", "rizi-vivuz", app).title, "rizi-vivuz");
    // The hidden window must neither appear nor take the focus, but it still has a real size.
    zoda::WindowOptions hidden = host::hidden_window_options(app);
    EXPECT_EQ(hidden.window_bounds->bounds.size, (zoda::Size<zoda::Pixels>{zoda::px(320), zoda::px(240)}));
    EXPECT_FALSE(hidden.show || hidden.focus);
  });
}

}  // namespace host_command_line_test
