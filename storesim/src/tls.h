// Test certificate authority and server certificate for the HTTPS listener.
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace storesim {

struct TlsFiles {
  std::string caPem, caKey, caDer, serverPem, serverKey;  // absolute paths
};

// Makes sure STATE/ca.pem, ca.key, ca.der, server.pem and server.key exist, creating
// stateDir and generating whatever is missing (a new CA also renews the server
// certificate). Existing files are reused.
bool ensureCertificates(const std::string& stateDir, TlsFiles* files, std::string* error);

// Server context presenting server.pem (with the CA as chain) and server.key.
SSL_CTX* makeServerContext(const TlsFiles& files, std::string* error);

}  // namespace storesim
