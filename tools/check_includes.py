#!/usr/bin/env python3
"""Every source names the standard headers of what it uses.

The test build compiles in unity batches, where a source that forgot `#include <cstring>` still
sees whatever an earlier source of its batch included; the release build compiles each source on
its own and fails there. A standard header that includes another is no help either: what it pulls
in differs between library versions. So a file that uses a name of the standard library must
include that name's header itself, or through a header of this project it includes (whose own
includes are as deliberate as the file's).

Reads every C++ file under the project's source folders and prints, for each standard name used
without its header, the file, the line and the header to include. Exits 1 if there is any.
Usage: tools/check_includes.py [files...]   (no files: the whole tree)
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["support", "terminal", "zoda_layout", "zoda", "zoda_gl", "zoda_linux", "zoda_test", "kit", "core",
           "src", "tests", "bench", "tools"]
INCLUDE_DIRS = ["", "terminal/include"]
SUFFIXES = (".cpp", ".cc", ".h", ".hpp")

# Names whose header is one and plain. Names several headers declare (size_t, swap, begin, pair,
# tie, ...) are left out: any of those headers would do, and so nearly any file is right.
HEADERS = {
    "<algorithm>": "sort stable_sort partial_sort nth_element find_if find_if_not all_of any_of none_of count_if "
                   "remove_if unique lower_bound upper_bound equal_range binary_search max_element min_element "
                   "minmax_element clamp reverse rotate fill_n transform copy_if replace_if mismatch "
                   "lexicographical_compare is_sorted set_difference set_intersection set_union",
    "<array>": "array to_array",
    "<atomic>": "atomic atomic_flag memory_order_relaxed memory_order_acquire memory_order_release "
                "memory_order_acq_rel memory_order_seq_cst atomic_thread_fence",
    "<bit>": "bit_cast popcount countl_zero countr_zero countl_one countr_one bit_width bit_ceil bit_floor has_single_bit "
             "byteswap rotl rotr endian",
    "<bitset>": "bitset",
    "<charconv>": "from_chars to_chars chars_format",
    "<chrono>": "chrono",
    "<cmath>": "sqrt cbrt pow exp exp2 log log2 log10 floor ceil round lround llround trunc fmod sin cos tan asin acos "
               "atan atan2 hypot isnan isinf isfinite nan nanf fma copysign signbit lerp",
    "<condition_variable>": "condition_variable condition_variable_any",
    "<coroutine>": "coroutine_handle suspend_always suspend_never noop_coroutine coroutine_traits",
    "<cstring>": "strerror memcpy memmove memcmp memset memchr strlen strcmp strncmp strchr strrchr strstr strncpy "
                 "strcpy strcat strdup strsignal",
    "<deque>": "deque",
    "<expected>": "expected unexpected unexpect",
    "<filesystem>": "filesystem",
    "<format>": "format format_to vformat formatter",
    "<fstream>": "ifstream ofstream fstream",
    "<functional>": "function reference_wrapper bind_front invoke not_fn",
    "<future>": "future promise async packaged_task shared_future",
    "<iomanip>": "setw setfill setprecision quoted put_time",
    "<list>": "list",
    "<map>": "map multimap",
    "<memory>": "unique_ptr shared_ptr weak_ptr make_unique make_shared enable_shared_from_this "
                "static_pointer_cast dynamic_pointer_cast",
    "<mutex>": "mutex recursive_mutex lock_guard unique_lock scoped_lock once_flag call_once",
    "<numbers>": "numbers",
    "<numeric>": "accumulate iota reduce inner_product partial_sum gcd lcm midpoint",
    "<optional>": "optional nullopt make_optional",
    "<queue>": "queue priority_queue",
    "<random>": "mt19937 mt19937_64 random_device uniform_int_distribution uniform_real_distribution",
    "<ranges>": "views",
    "<regex>": "regex regex_search regex_match regex_replace smatch cmatch",
    "<set>": "set multiset",
    "<shared_mutex>": "shared_mutex shared_lock",
    "<source_location>": "source_location",
    "<span>": "span dynamic_extent",
    "<sstream>": "stringstream istringstream ostringstream",
    "<stop_token>": "stop_token stop_source",
    "<string>": "string to_string stoi stol stoll stoul stoull stod stof getline",
    "<string_view>": "string_view",
    "<system_error>": "error_code system_category generic_category errc",
    "<thread>": "thread jthread this_thread",
    "<tuple>": "tuple make_tuple apply",
    "<typeindex>": "type_index",
    "<unordered_map>": "unordered_map unordered_multimap",
    "<unordered_set>": "unordered_set unordered_multiset",
    "<utility>": "exchange as_const in_place unreachable to_underlying integer_sequence "
                 "index_sequence make_index_sequence",
    "<variant>": "variant visit holds_alternative get_if monostate",
    "<vector>": "vector",
}
# A header that declares a name in the table as well as its own header does.
ALSO = {
    "<string>": {"<string_view>"},          # std::string_view: <string> declares it too
    "<variant>": {"<utility>", "<tuple>"},   # std::get_if of a variant only
    "<cmath>": {"<math.h>"},
    "<cstring>": {"<string.h>"},
    "<functional>": {"<utility>"},           # std::invoke
    "<memory>": {"<utility>"},
    "<algorithm>": {"<numeric>"},
    "<system_error>": {"<charconv>"},      # std::errc of a conversion's result
}
NAME_HEADER = {name: header for header, names in HEADERS.items() for name in names.split()}
# A header that makes another's names available as the standard says it does.
IMPLIED = {
    "<iostream>": {"<ostream>", "<istream>", "<ios>", "<streambuf>"},
    "<fstream>": {"<ostream>", "<istream>"},
    "<sstream>": {"<ostream>", "<istream>", "<string>"},
    "<istream>": {"<ostream>"},
    "<syncstream>": {"<ostream>"},
    "<future>": {"<system_error>"},
    "<mutex>": {"<system_error>"},
    "<thread>": {"<stop_token>"},
    "<filesystem>": {"<system_error>"},
    "<format>": {"<string>", "<string_view>"},
    "<ranges>": {"<iterator>"},
    "<regex>": {"<string>"},
    "<string>": {"<string_view>"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
USE = re.compile(r"(?<![\w:])std::(\w+)")


def strip(text):
    """The text with comments, string and character literals blanked (line breaks kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) \
                or c in "uUL8" and re.match(r'(u8|u|U|L)R"', text[i:i + 4]) and \
                (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            start = text.find('R"', i) + 2
            paren = text.find("(", start)
            delim = ")" + text[start:paren] + '"'
            j = text.find(delim, paren)
            j = n if j < 0 else j + len(delim)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            j = i
            while j < n and text[j] not in "/\"'R":
                j += 1
            if j == i:
                j = i + 1
            out.append(text[i:j])
            i = j
    return "".join(out)


class Tree:
    def __init__(self):
        self.parsed = {}    # path -> (system headers, project files, stripped text)
        self.closure = {}   # path -> system headers reachable through project headers

    def resolve(self, name, including):
        for base in [os.path.dirname(including)] + [os.path.join(ROOT, d) for d in INCLUDE_DIRS]:
            path = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(path):
                return path
        return None

    def parse(self, path):
        if path not in self.parsed:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            system, project = set(), []
            for kind, name in INCLUDE.findall(text):
                if kind == "<":
                    system.add("<" + name + ">")
                else:
                    found = self.resolve(name, path)
                    if found:
                        project.append(found)
            self.parsed[path] = (system, project, strip(text))
        return self.parsed[path]

    def headers(self, path, visiting=()):
        if path in self.closure:
            return self.closure[path]
        system, project, _ = self.parse(path)
        have = set(system)
        for header in system:
            have |= IMPLIED.get(header, set())
        for other in project:
            if other not in visiting:
                have |= self.headers(other, visiting + (path,))
        if not visiting:
            self.closure[path] = have
        return have


def sources(args):
    if args:
        return [os.path.abspath(a) for a in args if a.endswith(SUFFIXES)]
    found = []
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d not in ("third_party", "generated", "corpus")]
            found += [os.path.join(base, f) for f in files if f.endswith(SUFFIXES)]
    return sorted(found)


def main(args):
    tree, missing = Tree(), 0
    for path in sources(args):
        _, _, text = tree.parse(path)
        have = tree.headers(path)
        said = set()
        for match in USE.finditer(text):
            header = NAME_HEADER.get(match.group(1))
            if not header or header in have or have & ALSO.get(header, set()) or header in said:
                continue
            said.add(header)
            line = text.count("\n", 0, match.start()) + 1
            print(f"{os.path.relpath(path, ROOT)}:{line}: std::{match.group(1)} needs {header}")
            missing += 1
    if missing:
        print(f"[check_includes] {missing} standard names used without their header")
        return 1
    print("[check_includes] every source includes the standard headers it uses")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
