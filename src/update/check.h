// One pass of the application's update check: the release metadata is read, a newer release for
// this platform is checked against the release key, downloaded into the install root's
// .download/, verified, unpacked, proved by running it to be the version it claims, and staged
// as staged/ with staged.json. Nothing here replaces the running release (apply.h does).
//
// Everything blocks the calling thread (the update checker's, or a start-up or quit path) and
// returns failures as text for the person.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/update/install_root.h"

namespace mirvo_app::update_notes {
class Library;
}

namespace mirvo_app::update {

// What app/latest.json says for one platform.
struct ReleaseTarget {
  std::string url;
  std::string sha256;
  std::optional<std::string> signature;
};
struct Release {
  std::string version;
  std::optional<ReleaseTarget> target;  // none: no `url` and `sha256` for the platform
};

// Reads app/latest.json: "app/latest.json: <parser message>", "app/latest.json: no version", or
// "app/latest.json: <version> is not a plain version" (it would name folders and addresses).
std::expected<Release, std::string> read_release(std::string_view text, std::string_view platform);

// The archive of a release may be this big, and downloads within this long.
inline constexpr uint64_t archive_limit = uint64_t(512) << 20;
inline constexpr uint32_t archive_timeout_ms = 600'000;

// One pass: none when there is nothing newer for this platform, the version now staged (also
// when it was staged already), or why the pass failed, among them "the release is not signed by
// the release key", "the download is damaged (checksum mismatch)", the archive's refusals and
// "the download doesn't run as <version>". The notes of a new version whose signature holds are
// fetched into `notes` when it has none (the process's release notes by default); a release
// the key did not sign leaves no notes and asks for none.
std::expected<std::optional<std::string>, std::string> check(const InstallRoot& root);
std::expected<std::optional<std::string>, std::string> check(const InstallRoot& root, update_notes::Library& notes);

// Downloads the archive into `folder`, checks its digest against `sha256` (either case) and
// unpacks it there: the unpacked release folder, `folder`/mirvo-app.
std::expected<std::string, std::string> unpack(std::string_view url, std::string_view sha256,
                                               const std::string& folder);

// The version a release folder's bin/mirvo-app reports for --version ("mirvo-app <version>"), or
// none when it cannot run, fails, takes over 10 seconds or says something else.
std::optional<std::string> version_of(const std::string& release);

// The staged release's version when staged.json names one and staged/ reports it. A staged
// release that reports another version is removed with its manifest (and a warning logged).
std::optional<std::string> staged_version(const InstallRoot& root);

}  // namespace mirvo_app::update
