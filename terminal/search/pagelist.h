#pragma once
// The search of a screen's history: a backwards window fed one page at a time upwards from
// the active area, and a tracked pin on the oldest page fed so far.
#include "terminal/page/page_list.h"
#include "terminal/search/sliding_window.h"

namespace terminal::search {

struct PageListSearch {
  PageList* list = nullptr;
  SlidingWindow window;           // backwards
  PageList::Pin* fed_pin = nullptr;  // tracked: last row and column of the oldest page fed
};

}  // namespace terminal::search
