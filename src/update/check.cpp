/*
 * Takes a release from its remote metadata to a staged folder on disk. check runs the chain:
 * metadata, version comparison, signature, unpack, stage; the failure text of a step becomes the
 * result of the pass. The download folder is scratch space, cleared before and after use, while
 * the staged folder counts only together with its manifest, a pair that stage writes and
 * staged_version reads back. Both of these ask version_of, which runs the executable, instead of
 * relying on the version that was written down.
 */
#include "src/update/check.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "src/persist/persist.h"
#include "src/update/archive.h"
#include "src/update/fetch.h"
#include "src/update/signature.h"
#include "src/update/version.h"
#include "src/update_notes/library.h"
#include "support/error.h"
#include "support/json.h"
#include "support/log.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::update {

namespace {

namespace fs = std::filesystem;
namespace json = support::json;

constexpr const char* check_log = "mirvo_app::update";
constexpr int64_t version_timeout_ms = 10'000;

// Best effort: errors are dropped. In stage, an old folder that could not be emptied makes the
// rename after it fail, and that is reported.
void remove_tree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Changes ASCII letters only and so does not depend on the locale, which is enough for hex digits.
std::string lower_hex(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Accepts a null object, so that read_release can look up members of a platform entry that may be
// absent. The pointer leads into the parsed JSON and must not outlive it.
const std::string* string_member(const json::Value* object, std::string_view name) {
  const json::Value* member = object ? object->find(name) : nullptr;
  return member ? member->as_string() : nullptr;
}

// The version is proved before anything on disk changes, so a download that fails the test leaves
// an earlier staged release in place.
std::expected<void, std::string> stage(const InstallRoot& root, const std::string& unpacked,
                                       const std::string& version) {
  if (version_of(unpacked) != version) return std::unexpected("the download doesn't run as " + version);
  // The manifest goes first and comes last: one on disk always belongs to the release beside it.
  ::unlink(root.manifest().c_str());
  // rename cannot replace a folder that still has files in it, so the old release has to go first.
  remove_tree(root.staged());
  if (::rename(unpacked.c_str(), root.staged().c_str()) != 0)
    return std::unexpected(root.staged() + ": " + support::Error::os(errno).message());
  // If this write fails, staged/ stays without a manifest; staged_version then reports none and
  // the next stage clears the folder.
  json::Value manifest = json::Value::object();
  manifest.set("version", version);
  if (auto written = persist::write_atomic(root.manifest(), json::to_string(manifest)); !written)
    return std::unexpected(written.error().message);
  return {};
}

}  // namespace

std::expected<Release, std::string> read_release(std::string_view text, std::string_view platform) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected("app/latest.json: " + parsed.error().to_string());
  const std::string* version = string_member(&*parsed, "version");
  if (!version) return std::unexpected(std::string("app/latest.json: no version"));
  if (!plain_version(*version))
    return std::unexpected("app/latest.json: " + support::text::quote(*version) + " is not a plain version");
  Release release{*version, std::nullopt};
  const json::Value* targets = parsed->find("targets");
  // No `targets`, or none for this platform, is not an error: the release keeps its version and
  // has no target.
  const json::Value* target = targets && targets->is_object() ? targets->find(platform) : nullptr;
  const std::string* url = string_member(target, "url");
  const std::string* sha256 = string_member(target, "sha256");
  // The address and the digest are needed together. A missing signature is carried on as none, and
  // check refuses the release for it.
  if (url && sha256) {
    const std::string* signature = string_member(target, "signature");
    release.target = ReleaseTarget{*url, *sha256, signature ? std::optional<std::string>(*signature) : std::nullopt};
  }
  return release;
}

std::expected<std::optional<std::string>, std::string> check(const InstallRoot& root) {
  return check(root, update_notes::library());
}

std::expected<std::optional<std::string>, std::string> check(const InstallRoot& root, update_notes::Library& notes) {
  const std::string base = releases();
  auto text = fetch_text(base + "/app/latest.json", metadata_limit);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string platform = platform_key();
  auto release = read_release(*text, platform);
  if (!release) return std::unexpected(std::move(release.error()));
  const std::string& version = release->version;
  // An equal or older version ends the pass here, without a look at the signature or the staged
  // folder.
  if (!newer(version, current_version())) return std::nullopt;
  // Nothing is fetched, let alone run or shown, unless the release key signed this very archive:
  // not its notes (which would stand as that version's "What's new" once kept), nor their pictures.
  const std::optional<ReleaseTarget>& target = release->target;
  // The signature is checked over the version, the platform and the digest together, so one made
  // for another version or platform does not fit. The address is not among them: unpack ties the
  // downloaded bytes to the signed digest.
  const bool signed_by_key =
      target && target->signature &&
      verify_signature(release_key(), signed_text(version, platform, target->sha256), *target->signature);
  // Notes are an extra: when they cannot be fetched, the pass goes on without them and does not
  // fail.
  if (signed_by_key && !notes.has(version))
    if (auto changelog = fetch_text(base + "/app/" + version + "/changelog.md", changelog_limit)) notes.cache(*changelog);
  // Saves a second download of a release staged by an earlier pass or process. staged_version may
  // discard a release that does not match its manifest; the result is then none, which equals no
  // version, and the download below replaces it.
  if (staged_version(root) == version) return version;
  // Nothing offered for this platform counts as no update, while an offer without a valid
  // signature is a failure.
  if (!target) return std::nullopt;
  if (!signed_by_key) return std::unexpected(std::string("the release is not signed by the release key"));

  MIRVO_INFO(check_log, "downloading Mirvo {}", version);
  const std::string folder = root.download();
  remove_tree(folder);
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return std::unexpected(folder + ": " + support::Error::os(made.value()).message());
  // The outcome is held back instead of returned at once, so that the download folder is removed
  // on success and on failure alike. After a success the release has already been renamed out of
  // it.
  std::expected<void, std::string> staged;
  if (auto unpacked = unpack(target->url, target->sha256, folder)) staged = stage(root, *unpacked, version);
  else staged = std::unexpected(std::move(unpacked.error()));
  remove_tree(folder);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return version;
}

std::expected<std::string, std::string> unpack(std::string_view url, std::string_view sha256,
                                               const std::string& folder) {
  const std::string archive = folder + "/app.tar.gz";
  auto got = download(url, archive, archive_limit, archive_timeout_ms);
  if (!got) return std::unexpected(std::move(got.error()));
  // The digest is compared before the archive is opened, so libarchive never parses bytes that do
  // not match it.
  if (got->sha256 != lower_hex(sha256)) return std::unexpected(std::string("the download is damaged (checksum mismatch)"));
  if (auto unpacked = unpack_archive(archive, folder); !unpacked) return std::unexpected(std::move(unpacked.error()));
  const std::string release = folder + "/mirvo-app";
  struct stat st{};
  // lstat does not follow links: a symbolic link named mirvo-app is refused even when it leads to
  // a folder.
  if (::lstat(release.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(std::string("the download holds no mirvo-app folder"));
  return release;
}

// This runs the release's own code; for a new download, check gets here only after the signature
// and the digest have matched.
std::optional<std::string> version_of(const std::string& release) {
  support::process::Options options;
  options.in = support::process::Stdio::Null;
  options.out = support::process::Stdio::Pipe;
  options.err = support::process::Stdio::Null;
  options.own_group = true;
  auto ran = support::process::run({release + "/bin/mirvo-app", "--version"}, options, 4096, version_timeout_ms);
  if (!ran || !ran->exit.success()) return std::nullopt;
  const std::string said = support::text::from_utf8_lossy(ran->out);
  std::string_view answer = support::text::trim(said);
  if (!answer.starts_with("mirvo-app ")) return std::nullopt;
  // Drops the ten characters of "mirvo-app ", so the output "mirvo-app 1.4.0" with its line end
  // gives "1.4.0".
  answer.remove_prefix(10);
  return std::string(answer);
}

// Starts a process when there is a usable manifest, so a call can block for as long as version_of
// allows. A manifest that is missing, unreadable or without a plain version gives none and leaves
// staged/ untouched.
std::optional<std::string> staged_version(const InstallRoot& root) {
  auto text = persist::read_text_file(root.manifest());
  if (!text) return std::nullopt;
  auto manifest = json::parse(*text);
  const std::string* version = manifest ? string_member(&*manifest, "version") : nullptr;
  if (!version || !plain_version(*version)) return std::nullopt;
  if (version_of(root.staged()) == *version) return *version;
  // The manifest is removed before the folder: if the process ends between the two, a folder
  // without a manifest counts as nothing staged.
  MIRVO_WARN(check_log, "update: staged executable does not match its verified manifest; discarding it");
  ::unlink(root.manifest().c_str());
  remove_tree(root.staged());
  return std::nullopt;
}

}  // namespace mirvo_app::update
