// Open and save prompts through the desktop portal's file chooser
// (org.freedesktop.portal.FileChooser on the session bus). A request's answer comes as the
// Response signal of its request object; its file URIs become paths (other URIs are skipped),
// a cancelled chooser answers none. Without a portal the receiver answers the error
// "no file chooser available".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda/async/oneshot.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/platform/platform.h"

struct sd_bus_message;

namespace zoda_linux::services {

class SessionBus;

inline constexpr std::string_view NO_FILE_CHOOSER = "no file chooser available";

// The paths of a chooser's answer: its local file URIs, decoded, in order.
std::vector<std::string> chosen_paths(const std::vector<std::string>& uris);

class FileChooser {
 public:
  FileChooser();
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  // `bus` is none without a session bus; `parent` names the window the chooser belongs to
  // ("x11:<hex id>"), empty for none.
  zoda::oneshot::Receiver<zoda::platform::PathPromptResult> open(SessionBus* bus, std::string parent,
                                                                  const zoda::platform::PathPromptOptions& options);
  zoda::oneshot::Receiver<zoda::platform::NewPathPromptResult> save(SessionBus* bus, std::string parent,
                                                                     const std::string& directory,
                                                                     const std::optional<std::string>& suggested_name);

  struct Request;
  // The portal answered a request (main thread, from its signal or its failed call).
  void finish(uint64_t token, std::optional<std::vector<std::string>> uris, std::string error);

 private:
  uint64_t start(SessionBus& bus, std::unique_ptr<Request> request, const char* method, std::string parent,
                 const char* title, zoda::FnRef<int(sd_bus_message*)> options);

  std::map<uint64_t, std::unique_ptr<Request>> requests_;
  uint64_t next_token_ = 0;
  std::shared_ptr<FileChooser*> self_ = std::make_shared<FileChooser*>(this);
};

}  // namespace zoda_linux::services
