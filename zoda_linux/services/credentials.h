// Passwords in the user's keyring through the Secret Service (libsecret): one item per URL,
// its attributes the URL (server) and the user name, its secret the password bytes. The calls
// block, so each operation is a background task. No keyring, or a locked one, is an error: a
// password is never written anywhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zoda/async/executor.h"
#include "zoda/async/task.h"
#include "zoda/base/error.h"
#include "zoda/platform/services.h"

namespace zoda_linux::services {

// The blocking operations (any thread but the UI thread).
// Replaces the password stored for `url`, or stores a new one.
zoda::Result<void> write_credentials_now(const std::string& url, const std::string& user,
                                         const std::vector<uint8_t>& password);
// None when nothing is stored for `url`.
zoda::Result<std::optional<zoda::Credentials>> read_credentials_now(const std::string& url);
// An error when nothing is stored for `url`.
zoda::Result<void> delete_credentials_now(const std::string& url);

// The same on background tasks.
zoda::Task<zoda::Result<void>> write_credentials(const zoda::BackgroundExecutor& background, std::string url,
                                                 std::string user, std::vector<uint8_t> password);
zoda::Task<zoda::Result<std::optional<zoda::Credentials>>> read_credentials(const zoda::BackgroundExecutor& background,
                                                                          std::string url);
zoda::Task<zoda::Result<void>> delete_credentials(const zoda::BackgroundExecutor& background, std::string url);

}  // namespace zoda_linux::services
