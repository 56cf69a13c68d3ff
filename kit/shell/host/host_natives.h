// The natives every script runtime gets on its global object to reach the host: the clipboard,
// opening a web address and the two stores. The prelude wraps them (`cx.read_from_clipboard()`,
// `cx.open_url(url)`, `localStorage` ...); their refusals name those wrapped forms. Also the
// helpers the host natives share: the caller's capabilities, file grants with their refusal
// texts, and the changes the standalone host makes to the thread's default policy.
#pragma once

#include <quickjs.h>

#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/policy/capabilities.h"

namespace rizi_vivuz::engine::quickjs::host {

// Sets `__clipboard_read_text`, `__clipboard_write_text`, `__open_url` and the seven storage
// natives on the global object, in that order.
EngineResult<void> install(JSContext* ctx);

// A copy of the capabilities of the policy the current call runs under (the thread's default
// policy outside any call). Taken afresh by every native.
capability::Capabilities capabilities();

// The grant for `path` in read or write mode, or the refusal thrown as a TypeError. A path
// outside every root gets the hint naming the manifest key to add.
EngineResult<capability::Grant> grant(JSContext* ctx, std::string_view path, bool write);

// Throws the TypeError "{call} needs a live host call; ..." and answers the exception marker.
JSValue throw_needs_live_call(JSContext* ctx, std::string_view call);
// Throws a plain Error with `text`.
JSValue throw_error(JSContext* ctx, std::string_view text);

// Changes of the thread's default policy made for the standalone host: its store file, its
// application name and its capabilities. Views and tasks holding the old default keep it.
void set_default_storage_path(std::string path);
void set_default_application(std::string_view name);
void set_default_capabilities(capability::Capabilities capabilities);

}  // namespace rizi_vivuz::engine::quickjs::host
