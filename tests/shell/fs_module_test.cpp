// The fs/promises, os and process modules through scripts: options, grants, limits and texts;
// no spelling, link or swap reaches a file outside the granted roots.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "kit/shell/exit_request.h"
#include "kit/shell/host/file_work.h"
#include "tests/shell/host_fixture.h"
#include "tests/shell/temp_tree.h"

namespace shell_test {
namespace {

using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::capability::ListGrant;
using rizi_vivuz::policy::Policy;
namespace file_work = rizi_vivuz::file_work;

// Runs short scripts against a temporary folder tree and compares the printed result, the
// rejection text or the state on disk. The fixture grants one folder for reading and writing,
// loads the modules as globals, and expands a marker in each script to that folder's path. One
// helper drives a call until its promise settles; the other evaluates at once and leaves queued
// work queued, which separates refusals made inside the call from failures of the work itself.
// That gap between queueing and running is also where tests swap folders or cancel. The size-limit
// test goes round the scripts and calls the file reader directly.
std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A tree with the granted root `root` (read and write) and a secret beside it, and the modules
// loaded as globals `fs`, `os` and `proc`.
struct FsServices : HostServices {
  // Gives a fixture its own folders on disk, so tests can rename and delete freely without
  // affecting one another.
  TempTree tree;
  std::string root;
  // Takes further capabilities, such as execute or exit grants, and adds the two file roots to
  // them. A test that passes nothing gets file access to `root` alone.
  explicit FsServices(Capabilities extra = {}) {
    tree.folder("root");
    tree.folder("outside");
    // Lies beside `root`, not under it, so a path has to climb out or follow a link to reach it.
    // The content is a marker that tests can search for in script output.
    tree.file("outside/secret", "SECRET");
    root = tree.at("root");
    *policy = Policy().with_capabilities(std::move(extra).read_roots({root}).write_roots({root}));
    // Dynamic import gives a promise, so it has to be settled before a test may use the globals.
    // The grants are assigned before this first script. The last callback returns nothing, and a
    // promise fulfilled with undefined prints as `<undefined>`, the text later tests expect from
    // writes and removals too.
    EXPECT_EQ(settle("Promise.all([import('fs/promises'), import('os'), import('process')]).then(([f, o, p]) => {"
                     "globalThis.fs = f; globalThis.os = o; globalThis.proc = p; })"),
              "\"<undefined>\"");
  }
  // `call` with the placeholder R replaced by the root's path, quoted.
  std::string in_root(std::string_view call) {
    // Substitutes each `@` with the root in single quotes, making it a JavaScript string literal.
    // With a root of /tmp/x/root, `fs.readdir(@ + '/d')` becomes `fs.readdir('/tmp/x/root' +
    // '/d')`. Scripts therefore cannot use `@` for anything else.
    std::string out;
    for (char c : call) {
      if (c == '@')
        out += "'" + root + "'";
      else
        out += c;
    }
    return out;
  }
  // For calls whose promise has to finish: a fulfilled value comes back as its printed form, a
  // failure as `rejected: ` and the message.
  std::string run(std::string_view call) { return settle(in_root(call)); }
  // For calls expected to throw before any work is queued, and for scripts that start work and
  // must return while it is still waiting.
  std::string now(std::string_view call) { return eval(in_root(call)); }
};

TEST(FsModule, ExportsAndPlatformFacts) {
  FsServices h;
  // Pins the exact export list, sorted so that declaration order does not matter. Adding or
  // removing an export means changing this line.
  EXPECT_EQ(h.eval("Object.keys(fs).sort().join()"), "\"default,exists,mkdir,readFile,readdir,rmdir,unlink,writeFile\"");
  EXPECT_EQ(h.eval("fs.default.readFile === fs.readFile && fs.default.mkdir === fs.mkdir"), "true");
  // Reads the same facts through the default export, the named exports and the global `process`,
  // which scripts can use without an import.
  EXPECT_EQ(h.eval("[os.default.platform(), os.platform(), process.platform, os.EOL, os.arch() === process.arch]"),
            "[\"linux\",\"linux\",\"linux\",\"\\n\",true]");
  // The module's default export is the very object behind the global `process`, not a copy, so a
  // change made through one is visible through the other.
  EXPECT_EQ(h.eval("proc.default === process && proc.run === process.run && typeof proc.nextTick"), "\"function\"");
}

TEST(FsModule, ReadFileEncodings) {
  FsServices h;
  // The é takes two bytes in UTF-8, so this file is 6 bytes long but 5 characters. A length of 6
  // in the cases below shows that raw bytes came back.
  h.tree.file("root/t.txt", "héllo");
  // JavaScript counts UTF-16 units: one for `a`, one for `€` and two for the emoji, which gives
  // the length 4 although the file holds 8 bytes.
  h.tree.file("root/wide.txt", "a€😀");
  h.tree.file("root/ascii.txt", "plain");
  h.tree.file("root/empty.txt", "");
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {"fs.readFile(@ + '/t.txt').then(b => [b instanceof Uint8Array, b.length])", "[true,6]"},
      {"fs.readFile(@ + '/t.txt', 'utf8')", "\"héllo\""},
      {"fs.readFile(@ + '/t.txt', 'UTF8')", "\"héllo\""},
      {"fs.readFile(@ + '/t.txt', 'Utf-8')", "\"héllo\""},
      {"fs.readFile(@ + '/t.txt', { encoding: 'utf-8' })", "\"héllo\""},
      {"fs.readFile(@ + '/t.txt', null).then(b => b.length)", "6"},
      {"fs.readFile(@ + '/wide.txt', 'utf8').then(t => [t, t.length])", "[\"a€😀\",4]"},
      {"fs.readFile(@ + '/ascii.txt', 'utf8').then(t => t + '!')", "\"plain!\""},
      {"fs.readFile(@ + '/empty.txt', 'utf8')", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(h.run(c.call), c.expected) << c.call;
  // Bad arguments throw a TypeError from the call itself instead of rejecting a promise, which is
  // why these go through `now`.
  struct Refusal {
    const char* call;
    const char* thrown;
  } refusals[] = {
      {"fs.readFile(@ + '/t.txt', 'latin1')", "TypeError: fs.readFile only supports UTF-8 text decoding"},
      {"fs.readFile(@ + '/t.txt', { encoding: 'utf8', flag: 'r' })",
       "TypeError: unknown fs.readFile option `flag`; expected encoding"},
      {"fs.readFile(@ + '/t.txt', 5)", "TypeError: fs.readFile encoding must be \"utf8\" or { encoding: \"utf8\" }"},
      {"fs.readFile(5)", "TypeError: expected a string, got Int(5)"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(h.now(r.call), r.thrown) << r.call;
  EXPECT_EQ(h.ops.queued(), 0u);  // nothing started for a refusal
  // 0xC3 opens a two-byte sequence, but `(` is no continuation byte. The bad sequence starts at
  // offset 2, after `o` and `k`, and that is the offset in the message. Without an encoding the
  // same four bytes are returned untouched.
  h.tree.file("root/bad", "ok\xC3(");
  EXPECT_EQ(h.run("fs.readFile(@ + '/bad', 'utf8')"), "rejected: cannot decode `bad` as UTF-8: invalid UTF-8 sequence at byte 2");
  EXPECT_EQ(h.run("fs.readFile(@ + '/bad').then(b => Array.from(b))"), "[111,107,195,40]");
  EXPECT_EQ(h.run("fs.readFile(@ + '/missing')"), "rejected: cannot read `missing`: No such file or directory");
  // Work is recorded under a label that spells the script-side signature, and a read that fails is
  // recorded like one that succeeds.
  EXPECT_EQ(h.ops.labels.back(), "fs.readFile(path)");
}

// Checks the 64 MiB read limit at its edge, first for files whose size is known up front and then
// for a source whose size shows only as it is read.
TEST(FsFileWork, ReadLimitIncludingAFileThatGrowsWhileRead) {
  TempTree tree;
  auto caps = Capabilities().read_roots({tree.path()});
  // Sets the length with ftruncate instead of writing data. The added range reads as zero bytes,
  // which are valid UTF-8, so the same file also serves the text case.
  auto sized = [&](const char* name, off_t size) {
    int fd = ::open(tree.at(name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  // The limit is inclusive: 67108864 bytes (64 × 1048576) pass, and one byte more is refused.
  sized("exact", 67'108'864);
  sized("over", 67'108'865);
  auto exact = file_work::read_file(*caps.open(tree.at("exact"), false), "exact", false);
  ASSERT_TRUE(exact.has_value()) << exact.error();
  EXPECT_EQ(exact->bytes.size(), 67'108'864u);
  // The last argument asks for text, and decoding must not lower the limit.
  auto exact_text = file_work::read_file(*caps.open(tree.at("exact"), false), "exact", true);
  ASSERT_TRUE(exact_text.has_value()) << exact_text.error();
  EXPECT_TRUE(exact_text->text.has_value());
  auto over = file_work::read_file(*caps.open(tree.at("over"), false), "over", false);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "`over` is 67108865 bytes, over the 67108864-byte limit for fs.readFile; read it in pieces or "
                          "keep it out of the script");
  // A pipe reports no size and then delivers more than the limit. The reader stops early, so the
  // writer's last write meets a closed pipe: its signal is ignored while this runs.
  ASSERT_EQ(::mkfifo(tree.at("growing").c_str(), 0644), 0);
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  // Runs once for bytes and once for text, so neither way of reading can skip the running count.
  for (bool text : {false, true}) {
    // Opening a FIFO for writing blocks until a reader opens it, so the two ends need separate
    // threads.
    std::thread writer([&] {
      int fd = ::open(tree.at("growing").c_str(), O_WRONLY | O_CLOEXEC);
      std::string chunk(1 << 20, 'g');
      // 65 chunks of 1 MiB make 68157440 bytes, safely past the limit. The message below still
      // says 67108865, because reading stops at the first byte too many and does not learn the
      // full length.
      for (int i = 0; i < 65; ++i)
        if (::write(fd, chunk.data(), chunk.size()) < 0) break;
      ::close(fd);
    });
    auto grown = file_work::read_file(*caps.open(tree.at("growing"), false), "growing", text);
    // Joins before checking, since destroying a thread that is still joinable ends the process.
    writer.join();
    EXPECT_FALSE(grown.has_value()) << text;
    if (!grown)
      EXPECT_EQ(grown.error(), "`growing` is 67108865 bytes, over the 67108864-byte limit for fs.readFile; read it in "
                               "pieces or keep it out of the script");
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(FsModule, WriteFile) {
  FsServices h;
  // Starts out longer than the new content, so a write that failed to truncate would leave a tail
  // of the old text behind.
  h.tree.file("root/long", "a much longer earlier content");
  EXPECT_EQ(h.run("fs.writeFile(@ + '/long', 'new')"), "\"<undefined>\"");
  EXPECT_EQ(contents_of(h.tree.at("root/long")), "new");
  // The view covers elements 1 and 2 of a five-byte buffer. Exactly those two bytes must land in
  // the file, not the whole buffer behind the view.
  EXPECT_EQ(h.run("fs.writeFile(@ + '/bytes', new Uint8Array([0, 1, 2, 3, 4]).subarray(1, 3))"), "\"<undefined>\"");
  EXPECT_EQ(contents_of(h.tree.at("root/bytes")), std::string("\x01\x02", 2));
  struct stat st{};
  ASSERT_EQ(::stat(h.tree.at("root/bytes").c_str(), &st), 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022, the expected mode is 0666 & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  // The write limit is inclusive too, at 8388608 bytes (8 MiB). One more byte throws a RangeError
  // inside the call, and the check after it shows that no file was left behind.
  EXPECT_EQ(h.run("fs.writeFile(@ + '/full', 'x'.repeat(8388608))"), "\"<undefined>\"");
  EXPECT_EQ(contents_of(h.tree.at("root/full")).size(), 8'388'608u);
  EXPECT_EQ(h.now("fs.writeFile(@ + '/over', 'x'.repeat(8388609))"),
            "RangeError: `over` write is 8388609 bytes, over the 8388608-byte fs.writeFile limit");
  EXPECT_NE(::access(h.tree.at("root/over").c_str(), F_OK), 0);
  // A Uint16Array and a bare ArrayBuffer also hold bytes, yet they are refused: among binary
  // values, just Uint8Array is accepted.
  const char* wrong = "TypeError: fs.writeFile(path, contents) expects a string or Uint8Array";
  EXPECT_EQ(h.now("fs.writeFile(@ + '/w', new Uint16Array(2))"), wrong);
  EXPECT_EQ(h.now("fs.writeFile(@ + '/w', new ArrayBuffer(2))"), wrong);
  EXPECT_EQ(h.now("fs.writeFile(@ + '/w', 5)"), wrong);
  EXPECT_EQ(h.run("fs.writeFile(@ + '/no/such/folder', 'x')"),
            "rejected: cannot write `no/such/folder`: No such file or directory");
}

TEST(FsModule, DirectoriesExistsAndRemoval) {
  FsServices h;
  h.tree.folder("root/d");
  h.tree.file("root/d/f");
  h.tree.folder("root/d/sub");
  // Its target does not exist. Listing shows the link's own name, while `exists` follows the link
  // and answers false.
  h.tree.link("root/dangling", h.tree.at("root/nothing"));
  h.tree.file("root/plain");
  // Rows run in order on one tree and depend on earlier ones. `/d` cannot be removed while it
  // holds `f` and `sub`, so later rows unlink `f`, then remove `sub`, then `/d`. In the same way
  // `a/b` fails while `a` is missing, and the recursive row then creates the whole chain.
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {"fs.readdir(@)", "[\"d\",\"dangling\",\"plain\"]"},
      {"fs.readdir(@ + '/d', { withFileTypes: true }).then(es => es.map(e => [e.name, e.isDirectory()]))",
       "[[\"f\",false],[\"sub\",true]]"},
      {"fs.readdir(@ + '/plain')", "rejected: cannot list `plain`: Not a directory"},
      {"fs.exists(@ + '/d/f')", "true"},
      {"fs.exists(@ + '/missing')", "false"},
      {"fs.exists(@ + '/dangling')", "false"},
      {"fs.exists(@ + '/plain/below')", "false"},
      {"fs.mkdir(@ + '/d')", "rejected: cannot create `d`: File exists"},
      {"fs.mkdir(@ + '/d', { recursive: true })", "\"<undefined>\""},
      {"fs.mkdir(@ + '/a/b')", "rejected: cannot create `a/b`: No such file or directory"},
      {"fs.mkdir(@ + '/a/b/c', { recursive: true })", "\"<undefined>\""},
      {"fs.mkdir(@ + '/plain/x', { recursive: true })", "rejected: cannot create `plain/x`: Not a directory"},
      {"fs.rmdir(@ + '/d')", "rejected: cannot remove `d`: Directory not empty"},
      {"fs.unlink(@ + '/d/f')", "\"<undefined>\""},
      {"fs.unlink(@)", "rejected: cannot remove `.`: `.` names no entry of a folder"},
      {"fs.rmdir(@ + '/d/sub').then(() => fs.rmdir(@ + '/d'))", "\"<undefined>\""},
      {"fs.exists(@ + '/d')", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.run(c.call), c.expected) << c.call;
  // Unknown or malformed options throw inside the call, so a mistyped option cannot be silently
  // ignored.
  EXPECT_EQ(h.now("fs.readdir(@, { withFileTypes: true, recursive: true })"),
            "TypeError: unknown fs.readdir option `recursive`; expected withFileTypes");
  EXPECT_EQ(h.now("fs.readdir(@, true)"), "TypeError: fs.readdir options must be { withFileTypes: boolean }");
  EXPECT_EQ(h.now("fs.mkdir(@ + '/x', { recursive: true, mode: 7 })"),
            "TypeError: unknown option `mode` for fs.mkdir(path, options); expected recursive");
  // Looks at the disk directly, so the recursive mkdir is not judged by the script's answer alone.
  struct stat st{};
  ASSERT_EQ(::stat(h.tree.at("root/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(FsModule, NoSpellingOrLinkLeavesTheRoots) {
  FsServices h;
  h.tree.folder("root/sub");
  h.tree.file("root/sub/f", "inside");
  // One link leads to a folder and the other straight to a file, so both a link in the middle of a
  // path and one at its end are covered.
  h.tree.link("root/out", h.tree.at("outside"));
  h.tree.link("root/abs", h.tree.at("outside/secret"));
  std::string outside = h.tree.at("outside/secret");
  std::string refusal_tail = "` is outside every granted read root; add its directory to capabilities.fs.read in the manifest";
  // The path starts with the root's text but climbs out through `..`, so comparing prefixes would
  // let it through. The message repeats the path as the script spelled it.
  EXPECT_EQ(h.now("fs.readFile(@ + '/../outside/secret')"), "TypeError: `" + h.root + "/../outside/secret" + refusal_tail);
  EXPECT_EQ(h.now("fs.readFile('" + outside + "')"), "TypeError: `" + outside + refusal_tail);
  EXPECT_EQ(h.now("fs.readFile('/etc/passwd')"), "TypeError: `/etc/passwd" + refusal_tail);
  // Throws instead of answering false, so a script cannot use `exists` to probe for files outside
  // its roots.
  EXPECT_EQ(h.now("fs.exists('/etc/passwd')"), "TypeError: `/etc/passwd" + refusal_tail);
  for (const char* call : {"fs.readFile(@ + '/out/secret', 'utf8')", "fs.readFile(@ + '/abs', 'utf8')",
                           "fs.readdir(@ + '/out')", "fs.writeFile(@ + '/out/secret', 'overwritten')",
                           "fs.unlink(@ + '/out/secret')", "fs.mkdir(@ + '/out/made')"}) {
    // Refused when the grant sees the link, or rejected when the opener meets it.
    std::string out = h.run(call);
    EXPECT_TRUE(out.starts_with("rejected: ") || out.starts_with("TypeError: `")) << call << " gave " << out;
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << call;
  }
  // Both the write and the unlink above aimed at this file, so its unchanged content shows that
  // neither got through the link.
  EXPECT_EQ(contents_of(outside), "SECRET");
  EXPECT_NE(::access(h.tree.at("outside/made").c_str(), F_OK), 0);
  // The folder is swapped for a link after the grant was given and before the work runs.
  EXPECT_EQ(h.now("globalThis.__out = undefined; fs.readFile(@ + '/sub/f', 'utf8').then(v => globalThis.__out = v, "
                  "e => globalThis.__out = 'rejected: ' + e.message); 0"),
            "0");
  // The read is queued but has not run: the script above ended in `0` without waiting for its
  // promise. Renaming now puts the change between the grant and the open.
  ASSERT_EQ(::rename(h.tree.at("root/sub").c_str(), h.tree.at("root/moved").c_str()), 0);
  // The outside file is then renamed to `f`, so that `root/sub/f` names a real file through the
  // link. Otherwise the read could fail simply because nothing was there, and the test would prove
  // nothing.
  h.tree.link("root/sub", h.tree.at("outside"));
  ::rename(h.tree.at("outside/secret").c_str(), h.tree.at("outside/f").c_str());
  h.ops.run(*h.rt);
  EXPECT_EQ(h.eval("globalThis.__out"), "\"rejected: cannot read `sub/f`: `sub/f` leads outside its granted folder\"");
}

TEST(ProcessModule, RunUnderTheExecuteGrant) {
  // The grant lists bare command names, and a command has to match as written: `git` is granted,
  // yet `/usr/bin/git` is refused further down.
  FsServices h(Capabilities().execute(ListGrant::only({"true", "false", "sh", "git"})));
  EXPECT_EQ(h.run("process.run('true')"), "{\"code\":0,\"stdout\":\"\",\"stderr\":\"\"}");
  // A non-zero exit still fulfils the promise; the script finds the failure in `code`.
  EXPECT_EQ(h.run("process.run('false', [])"), "{\"code\":1,\"stdout\":\"\",\"stderr\":\"\"}");
  // After both layers of string escaping, printf gets the octal escape for byte 0xFF. That is
  // invalid UTF-8, so it becomes U+FFFD instead of failing the call. The shell then kills itself,
  // and an end by signal is reported as code -1, with the output written before it kept.
  EXPECT_EQ(h.run("process.run('sh', ['-c', 'printf \"o\\\\377\"; printf e >&2; kill -9 $$'])"),
            "{\"code\":-1,\"stdout\":\"o\uFFFD\",\"stderr\":\"e\"}");
  // HOME is unset for the command, so the fallback `none` prints. `cat` ends at once with no
  // output, which shows that standard input is already at its end; an inherited terminal would
  // make it wait.
  EXPECT_EQ(h.run("proc.run('sh', ['-c', 'echo ${HOME:-none} $(cat)'])"), "{\"code\":0,\"stdout\":\"none\\n\",\"stderr\":\"\"}");
  EXPECT_EQ(h.ops.labels.back(), "process.run(command, args)");
  size_t started = h.ops.labels.size();
  EXPECT_EQ(h.now("process.run('/usr/bin/git', ['--version'])"),
            "TypeError: running `/usr/bin/git` is not granted; add it to capabilities.fs.execute in the manifest");
  EXPECT_EQ(h.now("process.run('ls')"),
            "TypeError: running `ls` is not granted; add it to capabilities.fs.execute in the manifest");
  // Leaving the argument list out is accepted, as in the first call, but passing undefined
  // explicitly is not.
  EXPECT_EQ(h.now("process.run('true', undefined)"), "TypeError: process.run(command, args) expects an array of strings");
  EXPECT_EQ(h.now("process.run('true', [1])"), "TypeError: process.run(command, args) expects an array of strings");
  EXPECT_EQ(h.now("process.run('true', 'a')"), "TypeError: process.run(command, args) expects an array of strings");
  EXPECT_EQ(h.ops.labels.size(), started);  // nothing started
}

TEST(ProcessModule, CancellingStopsTheCommand) {
  FsServices h(Capabilities().execute(ListGrant::all()));
  // Queues a command that would run for 30 seconds, and catches the rejection so that its message
  // can be read afterwards.
  EXPECT_EQ(h.now("globalThis.__out = undefined; process.run('sleep', ['30']).catch(e => globalThis.__out = e.message); 0"),
            "0");
  // Stops here unless a cancel hook was registered, since running the command without one would
  // hold the test for the full sleep.
  ASSERT_EQ(h.ops.cancels(), 1u);
  h.ops.cancel_all();
  h.ops.run(*h.rt);  // the runner sees the flag at its first poll
  EXPECT_EQ(h.eval("globalThis.__out"), "\"`sleep` was cancelled\"");
}

TEST(ProcessModule, ExitIsGatedAndGoesToTheHostsHandler) {
  FsServices denied;
  // No handler is installed here either, yet the message speaks of the grant, so the grant is
  // checked first.
  EXPECT_EQ(denied.now("process.exit(0)"),
            "TypeError: process.exit() is not granted; set capabilities.process.exit to true in the manifest");
  Capabilities caps;
  caps.process_exit = true;
  FsServices granted(caps);
  std::string no_handler = "Error: process.exit() is granted but this host installed no handler for it; a host that "
                           "grants exit has to say what exit means (rizi_vivuz::on_exit_request)";
  // There is no live window at this point, but the missing handler is what gets reported: that
  // check comes before the one for a live call.
  EXPECT_EQ(granted.now("process.exit()"), no_handler);
  EXPECT_EQ(granted.now("proc.exit(3)"), no_handler);
  // A host that fills the slot is told the code, inside the call; the script goes on.
  std::vector<int32_t> codes;
  // The handler is shared by the whole process and captures `codes` by reference, so it has to be
  // cleared before this test returns.
  rizi_vivuz::on_exit_request([&](std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>>, int32_t code, zoda::Window&,
                                  zoda::App&) { codes.push_back(code); });
  EXPECT_EQ(granted.now("process.exit(2)"),
            "TypeError: process.exit() needs a live host call; call it from init(), an event handler or a task");
  WindowApp w;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // Makes the fixture look like a live host call. Both pointers refer to the callback's
    // arguments, so they are reset before it returns.
    granted.window = &window;
    granted.app = &app;
    EXPECT_EQ(granted.now("proc.exit(3); 'after'"), "\"after\"");
    // Without an argument the code is 0, which is the second entry expected in `codes`.
    EXPECT_EQ(granted.now("process.exit()"), "undefined");
    granted.window = nullptr;
    granted.app = nullptr;
  });
  rizi_vivuz::on_exit_request({});
  // The 2 passed outside a live call is absent, so that refusal did not reach the handler.
  EXPECT_EQ(codes, (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(granted.now("process.exit(1)"), no_handler);
}

}  // namespace
}  // namespace shell_test
