/*
 * Builds the line that a release signature covers, checks Ed25519 signatures over such text with
 * OpenSSL, and chooses the public key. verify_signature decodes key and signature to their exact
 * raw sizes before OpenSSL sees them, and every failure on the way gives false. The key override
 * is shared between threads under its own lock.
 */
#include "src/update/signature.h"

#include <openssl/evp.h>
#include <simdutf.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "src/build_info/build_info.h"
#include "support/text.h"

namespace mirvo_app::update {

namespace {

// Strict base64 of exactly `size` bytes.
std::optional<std::string> signature_bytes(std::string_view text, size_t size) {
  // The padded length is checked first: 32 bytes need (32 + 2) / 3 * 4 = 44 characters, 64 bytes
  // need 88. Text with a missing "=" or extra white space fails here.
  if (text.size() != (size + 2) / 3 * 4) return std::nullopt;
  // The buffer has the decoder's upper bound, which padding may make larger than the real result;
  // it is cut to `size` once the count is proved equal.
  std::string out(simdutf::maximal_binary_length_from_base64(text.data(), text.size()), '\0');
  const simdutf::result decoded = simdutf::base64_to_binary(text.data(), text.size(), out.data());
  if (decoded.error != simdutf::error_code::SUCCESS || decoded.count != size) return std::nullopt;
  out.resize(size);
  return out;
}

struct KeyOverride {
  std::mutex lock;
  std::optional<std::string> key;
};

KeyOverride& key_override() {
  static KeyOverride cell;
  return cell;
}

}  // namespace

std::string signed_text(std::string_view version, std::string_view platform, std::string_view sha256) {
  std::string text = "mirvo-app ";
  text.append(version).append(" ").append(platform).append(" ");
  // Upper-case digits are lowered, so the signed line is the same whichever case the metadata uses
  // for the digest.
  for (char c : sha256) text.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  text.push_back('\n');
  return text;
}

bool verify_signature(std::string_view key, std::string_view text, std::string_view signature) {
  const std::optional<std::string> raw_key = signature_bytes(key, 32);
  const std::optional<std::string> raw_signature = signature_bytes(signature, 64);
  if (!raw_key || !raw_signature) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> public_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw_key->data()),
                                  raw_key->size()),
      &EVP_PKEY_free);
  if (!public_key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 hashes internally, so no digest is named here, and the whole text must go through the
  // one-shot EVP_DigestVerify instead of piecewise updates.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
  // Only 1 means a valid signature; 0 and negative values are failures, so the result must not be
  // used as a plain truth value.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw_signature->data()),
                          raw_signature->size(), reinterpret_cast<const unsigned char*>(text.data()),
                          text.size()) == 1;
}

std::string release_key() {
  {
    KeyOverride& cell = key_override();
    std::lock_guard hold(cell.lock);
    // An override that is set but empty still wins, and gives the answer "no key".
    if (cell.key) return *cell.key;
  }
  // The environment is consulted only if the build allows it. A variable that isn't valid UTF-8 is
  // ignored and the build's key is used; one that is set but blank gives an empty key.
  if (build_info::update_key_from_env())
    if (const char* from_env = std::getenv("MIRVO_UPDATE_PUBLIC_KEY"); from_env && support::text::is_utf8(from_env))
      return std::string(support::text::trim(from_env));
  return std::string(build_info::update_public_key());
}

void set_release_key(std::optional<std::string> key) {
  KeyOverride& cell = key_override();
  std::lock_guard hold(cell.lock);
  cell.key = std::move(key);
}

}  // namespace mirvo_app::update
