// Script storage: the store's limits, order and revisions, its file, its durable writes, and the
// storage natives behind localStorage and sessionStorage.
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kit/shell/storage/storage.h"
#include "tests/shell/host_fixture.h"
#include "tests/shell/temp_tree.h"

namespace shell_test {
namespace {

namespace storage = rizi_vivuz::storage;
using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::policy::Policy;

// Tests a key-value store at three levels: in memory, as a JSON file, and through the objects a
// script sees. The first tests call the store, its loader and its writer directly and compare
// sizes, errors and file text. The later ones run scripts in a StorageServices host, where a
// change queues a write in h.ops and h.ops.run or h.settle lets it finish. File checks therefore
// come after one of those two, and queue counts before h.ops.run. Setting h.ops.hosts_live to
// false holds writes back, so that changes and waiters pile up.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the keys in stored order, which the removal test depends on. The first dereference unwraps
// the result of entries(), the second the handle inside it, so the store's entries must be
// readable.
std::vector<std::string> keys_of(storage::Storage& s) {
  std::vector<std::string> out;
  for (const storage::Entry& e : **s.entries()) out.push_back(e.key);
  return out;
}

// Names in `folder` other than "." and "..".
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = opendir(folder.c_str());
  while (dirent* e = readdir(dir))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") out.emplace_back(e->d_name);
  closedir(dir);
  // readdir gives names in no fixed order; sorting makes the list comparable with a literal one.
  std::sort(out.begin(), out.end());
  return out;
}

// Pins the order a script sees through key(i). Removing "a" from [a, b, c] puts the last key, "c",
// in place 0 and gives [c, b], so order of insertion is lost after a removal.
TEST(StorageStore, RemovalMovesTheLastEntryIntoTheHole) {
  auto s = storage::Storage::session();
  for (const char* k : {"a", "b", "c"}) ASSERT_TRUE(s.set(k, "1"));
  ASSERT_TRUE(s.set("b", "2"));  // replacing keeps the place
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(s.remove("a"));
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"c", "b"}));
  // Taken after the sets and the first removal, so that only the calls below are counted: the
  // absent key adds 1, the first clear adds 1, and the second clear, on an empty store, adds 0.
  uint64_t before = s.revision();
  ASSERT_TRUE(s.remove("absent"));
  EXPECT_EQ(s.revision(), before + 1);  // counts as a change all the same
  ASSERT_TRUE(s.clear());
  ASSERT_TRUE(s.clear());
  EXPECT_EQ(s.revision(), before + 2);  // clearing an empty store changes nothing
}

// Covers three separate limits: number of keys, size of one value and size of the whole store.
// Each part takes a new store, so that one limit is reached without help from the others, and each
// checks that a refused set left the earlier contents in place.
TEST(StorageStore, LimitsRefuseAndLeaveTheStoreAlone) {
  auto s = storage::Storage::session();
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(s.set(std::to_string(i), "v"));
  auto refused = s.set("one more", "v");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "store exceeded the 4096-key limit");
  // The refused key must not have been added, and the set after this shows that a full store still
  // takes a new value for a key it has.
  EXPECT_EQ((*s.entries())->size(), 4096u);
  EXPECT_TRUE(s.set("0", "replacing is no new key"));

  auto v = storage::Storage::session();
  EXPECT_TRUE(v.set("big", std::string(1'048'574, 'x')));  // with its quotes exactly 1 MiB
  auto over = v.set("big", std::string(1'048'575, 'x'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "store value `big` is 1048577 bytes, over the 1048576-byte per-value limit");
  // The refused set tried to replace "big"; the size still found here is that of the earlier
  // value, 1,048,574 characters plus 2 quotes.
  EXPECT_EQ((*v.entries())->find("big")->compact_size, 1'048'576u);
  // Escapes count as written: a quote takes two bytes.
  EXPECT_FALSE(v.set("quotes", std::string(600'000, '"')));

  // Each value is below the per-value limit, so only the total can refuse. An entry is written as
  // two spaces, the quoted key, a colon, a space and the quoted value: 2 + 4 + 2 + 1,000,002 =
  // 1,000,010 bytes.
  auto whole = storage::Storage::session();
  std::string value(1'000'000, 'y');
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(whole.set("k" + std::to_string(i), value));
  // Nine entries take 9,000,090 bytes, and braces, line breaks and commas 20 more, which gives the
  // 9,000,110 of the message. With eight the text is 8,000,098 bytes and still fits. The limit
  // therefore counts the indented file text, not the bare keys and values.
  auto full = whole.set("k8", value);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "store is 9000110 bytes, over the 8388608-byte limit");
  EXPECT_EQ((*whole.entries())->size(), 8u);
}

// Compares the size the entries report with the length of the text really produced, after each
// step. The store's size limit is only right while the two agree.
TEST(StorageStore, SizesFollowEveryChange) {
  auto s = storage::Storage::session();
  // "+k=v" sets, "-k" removes and "*" clears. The steps include replacing by a longer value, a key
  // beyond ASCII, a value with quotes and a line break to escape, removing an absent key, an empty
  // value, and emptying the store before filling it again.
  const char* ops[] = {"+a=1", "+b=two", "+a=three", "-a", "+ü=\"q\"\n", "-zz", "+c=", "-b", "+d=4", "*", "+e=5"};
  for (const char* op : ops) {
    std::string_view o = op;
    if (o[0] == '+') {
      // For "+b=two" eq is 2, so the key is the 1 character from place 1 and the value starts at
      // place 3.
      size_t eq = o.find('=');
      ASSERT_TRUE(s.set(o.substr(1, eq - 1), o.substr(eq + 1)));
    } else if (o[0] == '-') {
      ASSERT_TRUE(s.remove(o.substr(1)));
    } else {
      ASSERT_TRUE(s.clear());
    }
    const storage::Entries& e = **s.entries();
    // After "+a=1" both sides are 14: 10 bytes for the indented entry, 2 braces and 2 line breaks.
    // After "*" the text is just "{}", so 2.
    EXPECT_EQ(e.file_size(), storage::file_text(e).size()) << op;
  }
}

// A file may hold values other than strings. Numbers, arrays and objects must come back with their
// type and order after a set, nested ones indented two spaces a level, and empty ones kept on one
// line.
TEST(StorageFile, PrettyTextKeepsHandEditedValues) {
  TempTree tree;
  tree.file("store.json", R"({"n": 1, "o": {"b": [2, {}]}, "s": "t", "e": []})");
  auto s = storage::Storage::load(tree.at("store.json"));
  ASSERT_TRUE(s.set("z", "last"));
  EXPECT_EQ(storage::file_text(**s.entries()),
            "{\n"
            "  \"n\": 1,\n"
            "  \"o\": {\n"
            "    \"b\": [\n"
            "      2,\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"s\": \"t\",\n"
            "  \"e\": [],\n"
            "  \"z\": \"last\"\n"
            "}");
  EXPECT_EQ(storage::file_text(storage::Entries{}), "{}");
}

// A missing file counts as an empty store, not as an error, and a repeated key ends up as one
// entry. A file whose top level is not an object is refused with the path in the message.
TEST(StorageFile, LoadOutcomes) {
  TempTree tree;
  struct Case {
    const char* content;  // nullptr: no file
    // Compared as a prefix, so the parser's own wording after "not a valid store file: " is left
    // open.
    std::string expected;
  } cases[] = {
      {nullptr, "0 keys"},
      {"{}", "0 keys"},
      {"{\"a\": \"1\", \"a\": \"2\"}", "1 keys"},
      {"[1]", "`" + tree.at("store.json") + "` is not a valid store file: expected a JSON object, found sequence"},
      {"{\"a\": ", "`" + tree.at("store.json") + "` is not a valid store file: "},
  };
  for (const Case& c : cases) {
    ::unlink(tree.at("store.json").c_str());
    if (c.content) tree.file("store.json", c.content);
    auto loaded = storage::load(tree.at("store.json"));
    std::string out = loaded ? std::to_string(loaded->size()) + " keys" : loaded.error();
    EXPECT_TRUE(out.starts_with(c.expected)) << out;
  }
  // One byte over the limit. Spaces between braces are valid JSON for an empty object, so size is
  // the one reason to refuse this file.
  std::string big(8'388'609, ' ');
  big[0] = '{';
  big[big.size() - 1] = '}';
  tree.file("store.json", big);
  auto too_big = storage::load(tree.at("store.json"));
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "store `" + tree.at("store.json") + "` is 8388609 bytes, over the 8388608-byte limit");
}

// persist creates the missing folders, makes the file readable and writable by its owner alone,
// and replaces an existing file whole. The folder listings show that neither success nor a failed
// rename leaves a second file behind.
TEST(StoragePersist, WritesPrivatelyAndLeavesNoTemporaryFile) {
  TempTree tree;
  std::string path = tree.at("data/app/store.json");
  ASSERT_EQ(storage::persist(path, "{\n  \"a\": \"1\"\n}"), std::nullopt);
  EXPECT_EQ(read_all(path), "{\n  \"a\": \"1\"\n}");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The second write goes over an existing, longer file; none of the old text may remain after the
  // "{}".
  ASSERT_EQ(storage::persist(path, "{}"), std::nullopt);
  EXPECT_EQ(read_all(path), "{}");
  EXPECT_EQ(names_in(tree.at("data/app")), std::vector<std::string>{"store.json"});

  // A folder where the file should be: the rename fails and the temporary file goes.
  std::string blocked = tree.at("blocked/store.json");
  ::mkdir(tree.at("blocked").c_str(), 0755);
  ::mkdir(blocked.c_str(), 0755);
  auto error = storage::persist(blocked, "{}");
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("cannot write `" + blocked + "`: ")) << *error;
  EXPECT_EQ(names_in(tree.at("blocked")), std::vector<std::string>{"store.json"});
  // A file where the folder should be.
  tree.file("plain");
  auto parent = storage::persist(tree.at("plain/store.json"), "{}");
  ASSERT_TRUE(parent.has_value());
  EXPECT_TRUE(parent->starts_with("cannot create `" + tree.at("plain") + "`: ")) << *parent;
}

// The natives through the prelude's objects, under a policy with a store file.
struct StorageServices : HostServices {
  TempTree tree;
  // Must stay after `tree`: members are initialized in the order they are declared, and this one
  // reads it.
  std::string path = tree.at("data/store.json");
  // The base is built before `tree` and `path` exist, so the policy it receives carries just the
  // grant, and the body adds the path once both members are ready.
  explicit StorageServices(bool granted = true) : HostServices(policy_for(granted)) {
    *policy = std::move(*policy).with_storage_path(path);
  }
  // Static because it runs while the base is still being built. It sets no path, which also makes
  // it fit for a host that has the grant but no file.
  static Policy policy_for(bool granted) {
    Capabilities caps;
    caps.storage = granted;
    return Policy().with_capabilities(caps);
  }
};

TEST(StorageNatives, WebStorageReads) {
  StorageServices h;
  EXPECT_EQ(h.eval("localStorage.getItem('absent')"), "null");
  EXPECT_EQ(h.eval("localStorage.setItem('n', 5); localStorage.setItem('s', 'x'); localStorage.getItem('n')"), "\"5\"");
  EXPECT_EQ(h.eval("[localStorage.length, localStorage.key(0), localStorage.key(1), localStorage.key(2)]"),
            "[2,\"n\",\"s\",null]");
  // An index that is negative, fractional or not a number gives null and is not rounded, while the
  // text '1' is read as the number 1 and finds the second key.
  EXPECT_EQ(h.eval("[localStorage.key(-1), localStorage.key(1.5), localStorage.key('x'), localStorage.key('1')]"),
            "[null,null,null,\"s\"]");
  EXPECT_EQ(h.eval("window.localStorage === localStorage && window.sessionStorage === sessionStorage"), "true");
  EXPECT_EQ(h.eval("sessionStorage.setItem('a', 'b'); [sessionStorage.getItem('a'), localStorage.getItem('a')]"),
            "[\"b\",null]");
}

// Keys and values are text the store can keep as it is: one with a lone surrogate is refused (it
// would be written as U+FFFD and merge with the key "\uFFFD"), while keys that differ only after
// a NUL stay apart; a value too long for the store is refused before it is copied.
TEST(StorageNatives, OnlyWellFormedTextIsStoredAndNoTwoKeysMerge) {
  StorageServices h;
  const std::string local = "TypeError: localStorage keys and values must be well-formed text: this ";
  const std::string lone = " holds a lone surrogate (a code unit from U+D800 to U+DFFF without its pair)";
  struct Case {
    const char* script;
    std::string expected;
  } cases[] = {
      {"localStorage.setItem('\\uFFFD', 'replacement')", "undefined"},
      {"localStorage.setItem('\\uD800', 'high')", local + "key" + lone},
      {"localStorage.setItem('\\uDC00', 'low')", local + "key" + lone},
      {"localStorage.getItem('\\uD800')", local + "key" + lone},
      {"localStorage.removeItem('\\uDC00')", local + "key" + lone},
      {"localStorage.setItem('k', 'a\\uDC00b')", local + "value" + lone},
      {"sessionStorage.setItem('\\uD800', 'x')",
       "TypeError: sessionStorage keys and values must be well-formed text: this key" + lone},
      {"localStorage.setItem('a\\u0000b', 'nul one'); localStorage.setItem('a\\u0000c', 'nul two')", "undefined"},
      {"localStorage.setItem('big', 'x'.repeat(1 << 21))",
       "RangeError: store value `big` is over the 1048576-byte per-value limit"},
      {"[localStorage.length, localStorage.getItem('\\uFFFD'), localStorage.getItem('a\\u0000b'), "
       "localStorage.getItem('a\\u0000c'), localStorage.getItem('\\ud83d\\ude00')]",
       "[3,\"replacement\",\"nul one\",\"nul two\",null]"},
  };
  // The rows share one host and run in order. The length of 3 in the last row counts U+FFFD and
  // the two keys with a NUL, so it also proves that the refused rows stored nothing. The paired
  // surrogates there are accepted as a key and simply not found.
  for (const Case& c : cases) EXPECT_EQ(h.eval(c.script), c.expected) << c.script;
}

// getItem returns text even where the file holds something else: the number 1 reads as "1", and
// the object as compact JSON without the file's spacing.
TEST(StorageNatives, HandEditedValuesReadAsTheirJson) {
  StorageServices h;
  h.tree.folder("data");
  h.tree.file("data/store.json", R"({"one": 1, "obj": {"b": [2]}})");
  *h.policy = std::move(*h.policy).with_storage_path(h.path);
  EXPECT_EQ(h.eval("[localStorage.getItem('one'), localStorage.getItem('obj')]"), "[\"1\",\"{\\\"b\\\":[2]}\"]");
}

// The grant guards localStorage and both flush calls, while setting and reading session items
// works without it. With the grant but no path, localStorage fails with a different error, so a
// host can tell the two apart.
TEST(StorageNatives, RefusalsWithoutGrantOrFile) {
  StorageServices h(false);
  const char* refusal = "TypeError: storage is not granted; set capabilities.storage to true";
  EXPECT_EQ(h.eval("localStorage.getItem('a')"), refusal);
  EXPECT_EQ(h.eval("localStorage.flush()"), refusal);
  EXPECT_EQ(h.eval("sessionStorage.flush()"), refusal);  // both wait for the local store
  EXPECT_EQ(h.eval("sessionStorage.setItem('a', '1'); sessionStorage.getItem('a')"), "\"1\"");

  HostServices no_file(StorageServices::policy_for(true));
  const char* missing = "Error: localStorage has no backing file; the host must call set_storage_path before the "
                        "application runs";
  EXPECT_EQ(no_file.eval("localStorage.setItem('a', '1')"), missing);
  EXPECT_EQ(no_file.eval("localStorage.flush()"), missing);
}

TEST(StorageNatives, BrokenFileRefusesEveryCallUntilFixed) {
  StorageServices h;
  h.tree.folder("data");
  h.tree.file("data/store.json", "[]");
  *h.policy = std::move(*h.policy).with_storage_path(h.path);
  std::string refusal = "Error: `" + h.path + "` is not a valid store file: expected a JSON object, found sequence";
  EXPECT_EQ(h.eval("localStorage.length"), refusal);
  EXPECT_EQ(h.eval("localStorage.setItem('a', '1')"), refusal);
  // The same host goes on: a failed load is not remembered, and the next call reads the corrected
  // file.
  h.tree.file("data/store.json", "{\"a\": \"fixed\"}");
  EXPECT_EQ(h.eval("localStorage.getItem('a')"), "\"fixed\"");
}

TEST(StorageNatives, ChangesAreWrittenAndCoalesced) {
  StorageServices h;
  h.eval("localStorage.setItem('a', '1'); localStorage.setItem('b', '2'); localStorage.setItem('c', '3')");
  EXPECT_EQ(h.ops.queued(), 1u);  // one write in flight; the later changes wait for it
  // Runs the write in flight and what waited behind it, so the file holds all three keys although
  // one operation was queued.
  h.ops.run(*h.rt);
  EXPECT_EQ(read_all(h.path), "{\n  \"a\": \"1\",\n  \"b\": \"2\",\n  \"c\": \"3\"\n}");
  h.eval("localStorage.removeItem('absent')");
  EXPECT_EQ(h.ops.queued(), 1u);  // removing an absent key still writes
  h.ops.run(*h.rt);
  h.eval("localStorage.clear()");
  h.ops.run(*h.rt);
  EXPECT_EQ(read_all(h.path), "{}");
  h.eval("localStorage.clear()");
  EXPECT_EQ(h.ops.queued(), 0u);  // clearing an empty store writes nothing
  EXPECT_EQ(names_in(h.tree.at("data")), std::vector<std::string>{"store.json"});
}

// A flush promise settles once the changes made before it are on disk. It resolves at once with
// nothing to save, and stays pending for as long as the write cannot start.
TEST(StorageNatives, FlushWaitsForTheWriteOfItsRevision) {
  StorageServices h;
  EXPECT_EQ(h.settle("localStorage.flush()"), "\"<undefined>\"");  // nothing unsaved: at once
  h.ops.hosts_live = false;  // changes made while no write can start
  h.eval("localStorage.setItem('a', '1'); globalThis.flushed = false;"
         "localStorage.flush().then(() => { globalThis.flushed = true; })");
  h.ops.run(*h.rt);
  EXPECT_EQ(h.eval("globalThis.flushed"), "false");
  h.ops.hosts_live = true;
  // A new flush starts the held write. It carries the earlier change too, so the first promise
  // resolves along with this one.
  EXPECT_EQ(h.settle("localStorage.flush()"), "\"<undefined>\"");
  EXPECT_EQ(h.eval("globalThis.flushed"), "true");
  EXPECT_EQ(read_all(h.path), "{\n  \"a\": \"1\"\n}");
}

TEST(StorageNatives, WaiterLimit) {
  StorageServices h;
  h.ops.hosts_live = false;
  // The closing 0 gives the script a plain result to compare in place of the last promise of the
  // loop.
  EXPECT_EQ(h.eval("localStorage.setItem('a', '1'); globalThis.done = 0;"
                   "for (let i = 0; i < 1024; i++) localStorage.flush().then(() => globalThis.done++); 0"),
            "0");
  EXPECT_EQ(h.eval("localStorage.flush()"), "Error: localStorage.flush() exceeded the 1024 pending-waiter limit");
  h.ops.hosts_live = true;
  // With writes possible again, this change starts one, and its success resolves all 1024 waiters,
  // which had asked for an earlier revision.
  h.eval("localStorage.setItem('b', '2')");
  h.ops.run(*h.rt);
  EXPECT_EQ(h.eval("globalThis.done"), "1024");
}

// A failed write rejects the flush and is logged, but the changes stay in memory as unsaved.
// Nothing retries on a timer or queue; the next flush or change writes the full contents.
TEST(StorageNatives, FailedWriteRejectsAndIsRetriedByTheNextChangeOrFlush) {
  StorageServices h;
  ::mkdir(h.tree.at("data").c_str(), 0755);
  ::mkdir(h.path.c_str(), 0755);  // a folder in the file's place makes the write fail
  CapturedLog log("rizi_vivuz::storage=error");
  // The comma expression makes the change first and then hands the flush promise to settle.
  std::string first = h.settle("(localStorage.setItem('a', '1'), localStorage.flush())");
  EXPECT_TRUE(first.starts_with("rejected: cannot write `" + h.path + "`: ")) << first;
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].text.find("the store could not be written: cannot write"), std::string::npos);
  EXPECT_EQ(h.ops.queued(), 0u);  // not retried by itself
  ::rmdir(h.path.c_str());
  EXPECT_EQ(h.settle("localStorage.flush()"), "\"<undefined>\"");  // the flush writes it again
  EXPECT_EQ(read_all(h.path), "{\n  \"a\": \"1\"\n}");

  ::unlink(h.path.c_str());
  ::mkdir(h.path.c_str(), 0755);
  // No flush waits on this write, which fails on the folder put back in the file's place. The
  // write for "c" must still bring "b" to disk.
  h.eval("localStorage.setItem('b', '2')");
  h.ops.run(*h.rt);
  ::rmdir(h.path.c_str());
  h.eval("localStorage.setItem('c', '3')");  // a new change writes again
  h.ops.run(*h.rt);
  EXPECT_EQ(read_all(h.path), "{\n  \"a\": \"1\",\n  \"b\": \"2\",\n  \"c\": \"3\"\n}");
  EXPECT_EQ(names_in(h.tree.at("data")), std::vector<std::string>{"store.json"});
}

}  // namespace
}  // namespace shell_test
