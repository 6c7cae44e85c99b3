/*
 * Creates and keeps a test certificate authority and a localhost server certificate with OpenSSL,
 * and builds the TLS server context from them. ensureCertificates resolves absolute paths under
 * the state directory and reuses the CA pair only when both files load and the key matches the
 * certificate. Otherwise it generates a 2048-bit RSA key and a self-signed CA, then writes the
 * key, the PEM and a DER copy. The server pair is renewed the same way, and always after a new CA,
 * with a certificate signed by the CA key. Every file goes through writeAtomically, and
 * makeServerContext reads the files that ensureCertificates left in place.
 */
#include "tls.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace storesim {

namespace {

// One functor with an overload per type lets each unique_ptr alias free its OpenSSL object or FILE
// with the matching release call.
struct Deleter {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(BIGNUM* b) const { BN_free(b); }
  void operator()(FILE* f) const { std::fclose(f); }
};
using X509Ptr = std::unique_ptr<X509, Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter>;
using FilePtr = std::unique_ptr<FILE, Deleter>;

// Seconds in a day; notBefore is set one day back, so a client whose clock runs slightly behind
// still sees the certificate as valid.
constexpr long kDay = 24L * 60 * 60;

// Takes the oldest queued OpenSSL error and then clears the whole queue, so a later message never
// picks up a stale entry; with nothing queued the text is "unknown error".
std::string opensslError(const std::string& what) {
  unsigned long e = ERR_get_error();
  char buf[256] = "unknown error";
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return what + ": " + buf;
}

// ctx supplies the issuer and subject that the key-identifier extensions are computed from.
// X509_add_ext stores a copy, so the local extension is freed whether or not the add succeeded.
bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `cn`, signed by issuer/issuerKey, or self-signed when
// issuer is null (the CA).
X509Ptr makeCertificate(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey) {
  X509Ptr cert(X509_new());
  std::unique_ptr<BIGNUM, Deleter> serial(BN_new());
  // 63 random bits keep the serial non-negative and below 2^63; any allocation or conversion
  // failure yields null.
  if (!cert || !serial || !BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    return nullptr;
  // Version value 2 is X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650 * kDay);
  X509_set_pubkey(cert.get(), key);

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kestrum Test"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // For the self-signed CA the certificate is its own issuer, so "keyid:always" on a server
  // certificate finds the CA's subject key identifier added below.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  bool ok;
  if (!issuer) {
    ok = addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  } else {
    ok = addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
         addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth") &&
         addExtension(cert.get(), &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
         addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash") &&
         addExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  }
  // Signs with the issuer's key, or with the certificate's own key when self-signed; a failed
  // extension or signature returns null, and the caller reports it through opensslError.
  if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Writes through a temporary file and renames, so a crash never leaves half a file.
template <typename WriteFn>
bool writeAtomically(const std::string& path, mode_t mode, WriteFn write, std::string* error) {
  // The temporary file sits beside the target, so the rename stays within one directory and
  // replaces the target in one step.
  std::string tmp = path + ".tmp";
  {
    FilePtr f(std::fopen(tmp.c_str(), "wb"));
    if (!f) {
      *error = "cannot write " + tmp;
      return false;
    }
    ::chmod(tmp.c_str(), mode);
    if (!write(f.get())) {
      *error = opensslError("cannot write " + tmp);
      return false;
    }
  }
  // The inner scope has already closed the file, flushing its buffer, before the rename; a failure
  // returns early and leaves the .tmp file behind.
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    *error = "cannot rename " + tmp + ": " + ec.message();
    return false;
  }
  return true;
}

bool writeCert(const std::string& path, X509* cert, std::string* error) {
  return writeAtomically(
      path, 0644, [cert](FILE* f) { return PEM_write_X509(f, cert) == 1; }, error);
}

bool writeKey(const std::string& path, EVP_PKEY* key, std::string* error) {
  return writeAtomically(
      path, 0600,
      [key](FILE* f) { return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1; },
      error);
}

// Null when the file is missing or holds no PEM certificate; callers treat null as "generate a new
// one".
X509Ptr readCert(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  return X509Ptr(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr readKey(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  return KeyPtr(f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr);
}

}  // namespace

bool ensureCertificates(const std::string& stateDir, TlsFiles* files, std::string* error) {
  std::error_code ec;
  // The result is not checked here; the directory test below catches a failed creation.
  fs::create_directories(stateDir, ec);
  fs::path dir = fs::absolute(stateDir, ec);
  if (ec || !fs::is_directory(dir)) {
    *error = "cannot create state directory " + stateDir;
    return false;
  }
  // Resolves symlinks and ".." where they exist; on error dir keeps the absolute form computed
  // above.
  dir = fs::weakly_canonical(dir, ec);
  files->caPem = (dir / "ca.pem").string();
  files->caKey = (dir / "ca.key").string();
  files->caDer = (dir / "ca.der").string();
  files->serverPem = (dir / "server.pem").string();
  files->serverKey = (dir / "server.key").string();

  X509Ptr ca = readCert(files->caPem);
  KeyPtr caKey = readKey(files->caKey);
  // Reuse requires both files to load and the key to match the certificate; anything else
  // regenerates both.
  bool newCa = !ca || !caKey || X509_check_private_key(ca.get(), caKey.get()) != 1;
  if (newCa) {
    caKey.reset(EVP_RSA_gen(2048));
    if (!caKey || !(ca = makeCertificate(caKey.get(), "Kestrum Test CA", nullptr, nullptr))) {
      *error = opensslError("cannot generate the test CA");
      return false;
    }
    if (!writeKey(files->caKey, caKey.get(), error) || !writeCert(files->caPem, ca.get(), error))
      return false;
  }
  // The DER copy is rewritten after a new CA or when it is missing; an existing one is otherwise
  // left as it is.
  if (newCa || !fs::exists(files->caDer)) {
    X509* caCert = ca.get();
    if (!writeAtomically(
            files->caDer, 0644, [caCert](FILE* f) { return i2d_X509_fp(f, caCert) == 1; }, error))
      return false;
  }

  X509Ptr server = readCert(files->serverPem);
  KeyPtr serverKey = readKey(files->serverKey);
  // A new CA always forces a new server certificate, since the old one was signed by the previous
  // CA key.
  bool newServer =
      newCa || !server || !serverKey || X509_check_private_key(server.get(), serverKey.get()) != 1;
  if (newServer) {
    serverKey.reset(EVP_RSA_gen(2048));
    if (!serverKey || !(server = makeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get()))) {
      *error = opensslError("cannot generate the server certificate");
      return false;
    }
    if (!writeKey(files->serverKey, serverKey.get(), error) ||
        !writeCert(files->serverPem, server.get(), error))
      return false;
  }
  return true;
}

// The caller owns the returned context and releases it with SSL_CTX_free; on failure it is freed
// here and null is returned.
SSL_CTX* makeServerContext(const TlsFiles& files, std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    *error = opensslError("SSL_CTX_new");
    return nullptr;
  }
  // Handshakes below TLS 1.2 are refused.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  X509Ptr ca = readCert(files.caPem);
  // The certificate must be loaded before the key for SSL_CTX_check_private_key to compare them;
  // add1 takes its own reference to the CA, so freeing the local pointer afterwards is fine.
  if (SSL_CTX_use_certificate_file(ctx, files.serverPem.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, files.serverKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1 || !ca || SSL_CTX_add1_chain_cert(ctx, ca.get()) != 1) {
    *error = opensslError("cannot load the server certificate");
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace storesim
