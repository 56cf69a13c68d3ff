// What the update tests build releases from: a release key made at test start, release archives
// written with libarchive (hostile entries included), the metadata naming them, and an install
// root in a temporary folder.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/update/install_root.h"
#include "src/update/sha256.h"
#include "src/update/signature.h"
#include "support/json.h"

namespace update_test {

inline std::string base64(std::string_view bytes) {
  std::string out(((bytes.size() + 2) / 3) * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

// An Ed25519 key pair.
class ReleaseKey {
 public:
  ReleaseKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
    public_ = base64(std::string_view(reinterpret_cast<const char*>(raw), size));
  }
  const std::string& public_key() const { return public_; }
  std::string sign(std::string_view text) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    unsigned char signature[64];
    size_t size = sizeof signature;
    EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return base64(std::string_view(reinterpret_cast<const char*>(signature), size));
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::string public_;
};

// The release key the update module trusts while it lives.
class TrustedKey {
 public:
  explicit TrustedKey(const std::string& key) { mirvo_app::update::set_release_key(key); }
  ~TrustedKey() { mirvo_app::update::set_release_key(std::nullopt); }
  TrustedKey(const TrustedKey&) = delete;
  TrustedKey& operator=(const TrustedKey&) = delete;
};

// One entry of an archive.
struct Entry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string contents;  // a file's bytes
  std::string link;      // a symbolic link's target, or a hard link's name
  bool hard = false;
  unsigned mode = 0755;
};

// A gzip-compressed pax archive of the entries.
inline std::string archive_of(const std::vector<Entry>& entries) {
  std::string out(size_t(8) << 20, '\0');
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (e.hard) archive_entry_set_hardlink(entry, e.link.c_str());
    else if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hard ? int64_t(e.contents.size()) : 0);
    archive_write_header(a, entry);
    if (!e.contents.empty()) archive_write_data(a, e.contents.data(), e.contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// The bytes gzip-compressed.
inline std::string gzip_of(std::string_view bytes) {
  std::string out(bytes.size() + 4096, '\0');
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, int64_t(bytes.size()));
  archive_write_header(a, entry);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// A tar archive (gzip-compressed) whose one file's header claims `declared` bytes while only a
// block of them follows.
inline std::string oversized_archive(const std::string& name, uint64_t declared) {
  char header[512] = {};
  std::snprintf(header, 100, "%s", name.c_str());
  std::snprintf(header + 100, 8, "%07o", 0644);
  std::snprintf(header + 108, 8, "%07o", 0);
  std::snprintf(header + 116, 8, "%07o", 0);
  std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(declared));
  std::snprintf(header + 136, 12, "%011o", 0);
  header[156] = '0';
  std::memcpy(header + 257, "ustar\0" "00", 8);
  std::memset(header + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(header + 148, 8, "%06o", sum);
  header[155] = ' ';
  return gzip_of(std::string(header, sizeof header) + std::string(512, 'x'));
}

// A release whose bin/mirvo-app answers "mirvo-app <says>" and, when run, leaves `ran` behind.
inline std::string release_archive(const std::string& says, const std::string& ran = "/dev/null") {
  const std::string program = "#!/bin/sh\necho ran >> '" + ran + "'\necho 'mirvo-app " + says + "'\n";
  return archive_of({{"mirvo-app/", AE_IFDIR}, {"mirvo-app/bin/", AE_IFDIR}, {"mirvo-app/bin/mirvo-app", AE_IFREG, program}});
}

// app/latest.json with one target.
inline std::string latest_json(const std::string& version, const std::string& platform, const std::string& url,
                               const std::string& sha256, const std::optional<std::string>& signature) {
  support::json::Value target = support::json::Value::object();
  target.set("url", url);
  target.set("sha256", sha256);
  if (signature) target.set("signature", *signature);
  support::json::Value targets = support::json::Value::object();
  targets.set(platform, std::move(target));
  support::json::Value out = support::json::Value::object();
  out.set("version", version);
  out.set("targets", std::move(targets));
  return support::json::to_string(out);
}

inline void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A release folder as unpacked: bin/mirvo-app answering `says` to --version.
inline void make_release(const std::string& folder, const std::string& says) {
  write_file(folder + "/bin/mirvo-app", "#!/bin/sh\necho 'mirvo-app " + says + "'\n", 0755);
}

// An install root at `path` running 0.1.13: the marker, versions/0.1.13 and `current` naming it.
inline mirvo_app::update::InstallRoot make_root(const std::string& path) {
  mirvo_app::update::InstallRoot root{path};
  write_file(root.marker(), "");
  make_release(root.version_folder("0.1.13"), "0.1.13");
  std::filesystem::create_directory_symlink("versions/0.1.13", root.current());
  return root;
}

}  // namespace update_test
