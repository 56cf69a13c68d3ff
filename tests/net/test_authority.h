// A certificate authority made fresh for a test run, and a certificate it signs for 127.0.0.1:
// what the TLS tests' own servers present, and what the client under test is told to trust.
#pragma once

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace test_net {

// Builds a two-certificate chain in memory and keeps only its PEM text. The constructor makes both
// keys, lets the first sign itself and then the server's certificate, and frees the OpenSSL
// objects. server_context later parses the text back into a fresh context, so contexts share no
// OpenSSL objects with this struct and may outlive it. The CA's private key is not kept, so
// nothing more can be signed once construction is over.
struct TestAuthority {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;

  TestAuthority() {
    EVP_PKEY* ca_key = make_key();
    EVP_PKEY* server_key = make_key();
    // The authority signs with its own key and has no issuer; it must exist before the server's
    // certificate, which takes its issuer name from it.
    X509* ca = make_certificate(ca_key, ca_key, nullptr, "test authority", true);
    X509* server = make_certificate(server_key, ca_key, ca, "127.0.0.1", false);
    ca_pem = pem_of(ca);
    server_cert_pem = pem_of(server);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, server_key, nullptr, nullptr, 0, nullptr, nullptr);
    server_key_pem = drain(bio);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
  }

  // A server context presenting the certificate.
  using ServerContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
  ServerContext server_context() const {
    ServerContext tls(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    BIO* cert_bio = BIO_new_mem_buf(server_cert_pem.data(), static_cast<int>(server_cert_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO* key_bio = BIO_new_mem_buf(server_key_pem.data(), static_cast<int>(server_key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(tls.get(), cert);
    SSL_CTX_use_PrivateKey(tls.get(), key);
    // The context took its own references to the certificate and key, so the local ones are
    // released here.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return tls;
  }

 private:
  static EVP_PKEY* make_key() { return EVP_EC_gen("P-256"); }
  static std::string drain(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO, so it is copied out before the BIO is freed; callers must not
    // use the BIO afterwards.
    std::string out(data, static_cast<size_t>(size));
    BIO_free(bio);
    return out;
  }
  static std::string pem_of(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return drain(bio);
  }
  static void extend(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX v3{};
    X509V3_set_ctx_nodb(&v3);
    // Without an issuer the certificate stands as its own, which is the self-signed case.
    X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  static X509* make_certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name, bool authority) {
    // Shared by all authorities in the process, so serials do not repeat: the first takes 1 and 2,
    // the next 3 and 4.
    static long serial = 1;
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from an hour ago until a day from now, so a small clock difference does not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
    extend(cert, issuer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    extend(cert, issuer, NID_key_usage, authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    // A client that checks an IP address looks for it in the subject alternative name, so the
    // common name alone would not match.
    if (!authority) extend(cert, issuer, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, signer, EVP_sha256());
    return cert;
  }
};

}  // namespace test_net
