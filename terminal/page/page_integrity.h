#pragma once
// Integrity checks for pages and page lists: every reference count equals the references
// that exist, every offset is in bounds, nothing is leaked or shared. Meant for tests and
// debugging after any sequence of operations; each check reports the first problem found.
#include "terminal/expected.h"
#include <span>
#include <string>

#include "terminal/page/page.h"
#include "terminal/page/page_list.h"

namespace terminal::integrity {

// References held outside a page's cells (the cursor's style and hyperlink, for example):
// one entry per reference.
struct HeldRefs {
  std::span<const uint16_t> styles;
  std::span<const uint16_t> hyperlinks;
};

struct NodeRefs {
  const PageList::Node* node = nullptr;
  HeldRefs refs;
};

Expected<void, std::string> verify_page(const page::Page& page, const HeldRefs& held = {});

// Checks the list's links, counters, tracked pins and viewport, then every page.
Expected<void, std::string> verify_page_list(const PageList& list, std::span<const NodeRefs> held = {});

}  // namespace terminal::integrity
