// The background parser of one text view: takes queued updates, merges a burst of appends into
// one parse and sends each result back to the UI thread. It owns the last document it parsed,
// which appends continue from.
#pragma once

#include <cstddef>
#include <string>

#include "kit/base/text/state.h"
#include "zoda/async/async.h"

namespace dedo_rive::text::update_future {

using state::ParsedContent;
using state::ParsedUpdate;
using state::UpdateOptions;

struct UpdateFuture {
  ParsedContent base;  // the last successful parse, where appends start
  zoda::async::channel::Receiver<UpdateOptions> updates;
  zoda::async::channel::Sender<ParsedUpdate> results;
  bool is_html = false;
  // Appended text whose parse failed (a character cut in two by a chunk, say): the next append
  // starts with it, so the text stays whole once the rest arrives.
  std::string failed_tail;
  // The failed text is a replacement's, with any appends after it: `base` is not the text they
  // continue, so the next append is parsed whole with it.
  bool failed_replacement = false;
};

// Merges `next` into `merged`: an append adds its text and takes its revision; a replacement
// takes the merged update's place.
void merge_update(UpdateOptions& merged, UpdateOptions next);

// Runs until the update channel closes (the view is gone).
zoda::Async<void> run(UpdateFuture future);

}  // namespace dedo_rive::text::update_future
