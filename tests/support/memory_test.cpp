/*
 * Checks, through the kernel's own view of the process, that a large allocation is marked for huge
 * pages.
 */
#include "support/memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The flags /proc/self/smaps gives the mapping that holds `address`.
std::string mapping_flags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    // Only the header line of a mapping reads as `begin-end` in hex; the attribute lines after it
    // belong to that mapping until the next header. The end address is exclusive.
    if (std::sscanf(line.c_str(), "%lx%c%lx", &begin, &dash, &end) == 3 && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line;
    }
  }
  return "";
}

TEST(Memory, LargeBlockIsAdvisedForHugePagesEndToEnd) {
  struct stat st{};
  if (::stat("/sys/kernel/mm/transparent_hugepage/enabled", &st) != 0) GTEST_SKIP() << "no transparent huge pages";
  const size_t size = support::memory::huge_page_threshold + 12'345;  // not a whole number of pages
  char* block = static_cast<char*>(std::malloc(size));
  ASSERT_NE(block, nullptr);
  support::memory::prefer_huge_pages(block, size);
  EXPECT_NE(mapping_flags(block).find(" hg"), std::string::npos) << mapping_flags(block);
  // The last byte is checked too, as the odd size leaves it in a partly used page.
  EXPECT_NE(mapping_flags(block + size - 1).find(" hg"), std::string::npos) << mapping_flags(block + size - 1);
  std::free(block);
}

}  // namespace
