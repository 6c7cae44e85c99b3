// Where the store web server and the two file servers are. Built-in names
// come from the vendor's configuration; the environment may override them
// once at start.
#pragma once

#include <string>

struct StoreAddresses {
  std::string storeHost;
  int storeHttpsPort = 443;
  int storeHttpPort = 80;
  std::string filesPrimary;    // host[:port]
  std::string filesSecondary;  // host[:port]
};

// builtIn with what the environment names instead: KESTRUM_STORE_HOST,
// KESTRUM_STORE_HTTPS_PORT, KESTRUM_STORE_HTTP_PORT, KESTRUM_FILES_PRIMARY,
// KESTRUM_FILES_SECONDARY. getEnv returns nullptr for an unset variable
// (std::getenv in the program).
using EnvironmentLookup = const char* (*)(const char* name);
StoreAddresses StoreAddressesFromEnvironment(EnvironmentLookup getEnv, const StoreAddresses& builtIn);

// The addresses read at start: the program's vendor's, as the environment
// leaves them; the first call reads the environment.
const StoreAddresses& CurrentStoreAddresses();

// "https://host[:port]" + path, or "http://...". The port is written only
// when it is not the scheme's default.
std::string StoreUrl(bool secure, const std::string& path);

// An address split for a connection. Host and path are cut to 255 characters.
struct UrlParts {
  std::string host;
  int port = 0;  // 0 when the address names none
  std::string path;
};
UrlParts SplitUrl(const std::string& url);

// Whether address is a web page address: "http://" or "https://" (letter
// case ignored) and something after it. Addresses from the catalog are
// opened with the shell only then, never a program, a share or a file.
bool IsWebAddress(const std::string& address);
