/*
 * Checks that opening, creating, listing, querying and removing entries through a folder
 * descriptor stay beneath that folder, whatever links, `..` or absolute paths a name holds. The
 * fixture builds a new tree for each test, with a granted folder, a folder beside it and links
 * that lead out, and keeps a descriptor of the granted one to pass to the calls. Many tests then
 * look at the tree by its full path, so that a refusal is also seen to have left no trace outside.
 * Two tests change the conditions: one swaps a folder for a link from a second thread, the other
 * takes openat2 away in a forked child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "kit/shell/policy/capabilities.h"
#include "kit/shell/policy/confined.h"
#include "tests/shell/temp_tree.h"

namespace rizi_vivuz::capability {
namespace {

// The tree: root/{a/inner, file, in -> a, out -> <outside>, up -> ../outside, proc ->
// /proc/self/root}, outside/secret.
class ConfinedOpener : public ::testing::Test {
 protected:
  ConfinedOpener() {
    tree_.folder("root");
    tree_.folder("root/a");
    tree_.file("root/a/inner");
    tree_.file("root/file");
    tree_.link("root/in", "a");
    // A link may be made before its target exists, so `outside` can follow further down.
    tree_.link("root/out", tree_.at("outside"));
    tree_.link("root/up", "../outside");
    tree_.link("root/proc", "/proc/self/root");
    tree_.folder("outside");
    tree_.file("outside/secret");
    root_ = OwnedFd(::open(tree_.at("root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  // `lstat` does not follow the last part of the path, so a link counts as present by itself,
  // wherever it points.
  bool exists(std::string_view relative) const {
    struct stat st{};
    return lstat(tree_.at(relative).c_str(), &st) == 0;
  }

  shell_test::TempTree tree_;
  // Declared after the tree and so destroyed before it.
  OwnedFd root_;
};

TEST_F(ConfinedOpener, OpensOnlyBeneathTheFolder) {
  struct Case {
    std::string path;
    bool opens;
  };
  // The empty path opens the granted folder itself, like `.`. The explicit length of 5 keeps the
  // zero byte inside the name; without it the string would end at `fi`.
  const Case cases[] = {
      {"file", true},
      {"", true},
      {".", true},
      {"a/inner", true},
      {"a/../file", true},
      {"in/inner", true},     // a link that stays inside
      {"in/../file", true},
      {"../root/file", false},  // ".." above the folder, even to come back
      {"a/../../x", false},
      {"a/../../outside/secret", false},
      {"out/secret", false},  // an absolute link leading out
      {"up/secret", false},   // a relative link leading out
      {"proc/etc/passwd", false},
      {"/proc/self/root/etc/passwd", false},
      {tree_.at("root/file"), false},  // absolute paths never
      {std::string("fi\0le", 5), false},
  };
  for (const auto& c : cases) {
    auto fd = open_beneath(root_.get(), c.path, O_RDONLY);
    EXPECT_EQ(fd.has_value(), c.opens) << c.path << (fd ? "" : ": " + fd.error().message());
  }
  auto refused = open_beneath(root_.get(), "out/secret", O_RDONLY);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "`out/secret` leads outside its granted folder");
}

TEST_F(ConfinedOpener, CreatesNothingOutside) {
  // With O_EXCL a success proves that this call made the file and did not find an old one.
  auto created = open_beneath(root_.get(), "a/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_TRUE(created.has_value()) << created.error().message();
  EXPECT_TRUE(exists("root/a/new.txt"));
  for (std::string_view path : {"out/new.txt", "up/new.txt", "../new.txt"})
    EXPECT_FALSE(open_beneath(root_.get(), path, O_WRONLY | O_CREAT, 0644).has_value()) << path;
  // A file made through `out` or `up` would appear in `outside`, and one made through `..` at the
  // top of the tree. The refusals alone would not show a file left behind.
  EXPECT_FALSE(exists("outside/new.txt"));
  EXPECT_FALSE(exists("new.txt"));
}

TEST_F(ConfinedOpener, MakesRemovesListsAndQueriesBeneathTheFolder) {
  ASSERT_TRUE(make_folder_beneath(root_.get(), "a/made").has_value());
  EXPECT_FALSE(make_folder_beneath(root_.get(), "out/made").has_value());
  EXPECT_FALSE(exists("outside/made"));

  auto listed = list_beneath(root_.get(), "in");
  ASSERT_TRUE(listed.has_value());
  // The comparison depends on order, so `inner` must come before `made`. The listing goes through
  // the link `in`, which stays inside.
  EXPECT_EQ(*listed, (std::vector<FolderEntry>{{"inner", FileKind::file}, {"made", FileKind::folder}}));
  auto top = list_beneath(root_.get(), ".");
  ASSERT_TRUE(top.has_value());
  // The six are a, file, in, out, up and proc: links are listed even when they lead out.
  EXPECT_EQ(top->size(), 6u);
  EXPECT_FALSE(list_beneath(root_.get(), "out").has_value());

  // The last argument decides whether a link at the end of the path is followed: false describes
  // the link, true what it points to.
  auto link = query_beneath(root_.get(), "in", false);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->kind, FileKind::link);
  auto followed = query_beneath(root_.get(), "in", true);
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(followed->kind, FileKind::folder);
  EXPECT_EQ(query_beneath(root_.get(), "file", false)->size, 1u);
  // A path ending in `.` or `..` describes the folder it reaches, even when final links are not
  // followed: `in/.` passes through the link to `a`.
  for (std::string_view folder : {".", "a/..", "in/.", "a/made/.."})
    EXPECT_EQ(query_beneath(root_.get(), folder, false)->kind, FileKind::folder) << folder;
  EXPECT_FALSE(query_beneath(root_.get(), "..", false).has_value());
  EXPECT_EQ(query_beneath(root_.get(), "out", false)->kind, FileKind::link);  // the link itself is inside
  EXPECT_FALSE(query_beneath(root_.get(), "out", true).has_value());
  EXPECT_FALSE(query_beneath(root_.get(), "out/secret", false).has_value());

  // Removing: a link goes, never what it points to; "." and ".." name no entry.
  for (std::string_view path : {"..", "a/..", ".", "a/.", "out/secret", "/etc/passwd"})
    EXPECT_FALSE(remove_beneath(root_.get(), path, false).has_value()) << path;
  EXPECT_TRUE(remove_beneath(root_.get(), "out", false).has_value());
  EXPECT_FALSE(exists("root/out"));
  EXPECT_TRUE(exists("outside/secret"));
  // Here the last argument says that a folder is to be removed, and it must be empty.
  EXPECT_TRUE(remove_beneath(root_.get(), "a/made", true).has_value());
  EXPECT_FALSE(remove_beneath(root_.get(), "a", true).has_value());  // not empty
  EXPECT_TRUE(exists("root/a/inner"));
}

TEST_F(ConfinedOpener, GrantedOpenUsesTheGrantsFolder) {
  auto grant = Capabilities().read_roots({tree_.at("root")}).open("a/inner", false);
  ASSERT_TRUE(grant.has_value());
  EXPECT_TRUE(open_granted(*grant, O_RDONLY).has_value());
  auto linked = Capabilities().read_roots({tree_.at("root")}).open("out/secret", false);
  ASSERT_TRUE(linked.has_value());  // the text stays inside; the opener refuses the link
  EXPECT_FALSE(open_granted(*linked, O_RDONLY).has_value());
}

// A folder on the path is swapped for a link that leads out while the opener walks the path,
// over and over: whatever it opens must be the file inside.
TEST_F(ConfinedOpener, FolderSwappedForALinkInARaceNeverLeadsOut) {
  // Both `race` and the folder behind the link hold a `target`, so the path leads to a file
  // whichever of the two has the name at that moment.
  tree_.folder("root/race");
  tree_.file("root/race/target", "inside");
  tree_.link("root/race_link", tree_.at("outside"));
  tree_.file("outside/target", "outside");
  struct stat outside{};
  ASSERT_EQ(stat(tree_.at("outside/target").c_str(), &outside), 0);

  std::atomic<bool> done = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    while (!done.load()) {
      // The exchange is atomic, so the name `race` is never missing; it changes between the folder
      // and the link.
      renameat2(root_.get(), "race", root_.get(), "race_link", RENAME_EXCHANGE);
      swaps.fetch_add(1);
    }
  });
  int opened = 0, refused = 0;
  // Goes on past 20000 opens until 100 swaps have been made, so a swapper thread that starts late
  // still overlaps with the opens.
  for (int i = 0; i < 20000 || swaps.load() < 100; ++i) {
    auto fd = open_beneath(root_.get(), "race/target", O_RDONLY);
    // A refusal is a right answer while the link is in place, so it is only counted.
    if (!fd) {
      ++refused;
      continue;
    }
    ++opened;
    struct stat st{};
    ASSERT_EQ(fstat(fd->get(), &st), 0);
    // Device and inode are read from the open descriptor. Checking the path again could meet yet
    // another swap and judge the wrong file.
    ASSERT_FALSE(st.st_ino == outside.st_ino && st.st_dev == outside.st_dev) << "opened the file outside";
  }
  // Must be set before the join, as the swapper loops until it sees it.
  done = true;
  swapper.join();
  EXPECT_GT(opened + refused, 0);
}

#if defined(__x86_64__)
constexpr uint32_t native_audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t native_audit_arch = AUDIT_ARCH_AARCH64;
#endif

// A kernel without openat2, as a seccomp filter makes one for a child process: file access is
// refused with a clear text, and nothing falls back to a plain open.
TEST_F(ConfinedOpener, KernelWithoutOpenat2RefusesFileAccess) {
  // A seccomp filter cannot be taken off again, so it is installed in a child and the test process
  // keeps its system calls.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Call numbers differ between architectures, so the architecture is compared first. A mismatch
    // there skips three instructions and a different call number skips one; both land on the final
    // allow. Only openat2 reaches the ENOSYS answer.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The no-new-privileges flag comes first because an unprivileged process may not install a
    // filter without it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(2);
    auto fd = open_beneath(root_.get(), "file", O_RDONLY);
    auto listed = list_beneath(root_.get(), "a");
    bool refused = !fd && !listed &&
                   fd.error().message() ==
                       "file access needs the openat2 system call (Linux 5.6 or later), which this kernel lacks";
    // `_exit` leaves without running destructors or exit handlers in the child's copy of the test.
    // The status is 0 for the expected refusal, 1 for another outcome and 2 when the filter could
    // not be installed.
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this is checked before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace rizi_vivuz::capability
