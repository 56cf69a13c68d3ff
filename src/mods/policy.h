// The script policy of mods. At start one default policy is installed for every mod together with
// the window's request channel; before each copy of a mod loads, that copy gets a policy of its
// own: a copy number, a localStorage file chosen by its props and its own `mirvo` module. The
// shell's next load takes the UI thread's default policy, so preparing a copy means making its
// policy the default.
#pragma once

#include <cstdint>
#include <string>

#include "kit/shell/policy/capabilities.h"
#include "src/mods/instance.h"
#include "src/mods/request.h"
#include "support/json.h"

namespace mirvo_app::mods {

// What every mod may do: read under the user's home folder, write under the application's,
// run any program, reach any host, keep localStorage and use the clipboard; never end the
// process.
rizi_vivuz::capability::Capabilities capabilities();

// Makes the default policy (with the module of copy 0) the thread's and creates the request
// channel; only the first call's channel reaches the window, so a later receiver never receives.
RequestReceiver install_policy();

// The copy's number (1, 2, ... never reused), with its policy made the thread's default: named by
// its label, storing under <home>/data/<mod>/, with its own `mirvo` module.
uint64_t prepare_load(const Instance& instance);

// "store.json" for null props, else "store-" and 16 hex digits of SipHash-1-3 (keys 0) over the
// props' compact text and one 0xFF byte: equal props share a file, member order counts.
std::string store_file_name(const support::json::Value& props);
// The mod's name followed by the props' compact text (the name alone for null props).
std::string copy_label(const Instance& instance);
// The number the next prepared copy gets.
uint64_t next_copy_number();

}  // namespace mirvo_app::mods
