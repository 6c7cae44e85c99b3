/*
 * Builds the store's addresses from built-in values and environment overrides, splits a web
 * address into host, port and path for a connection, and tests whether an address is a web page.
 * PortOr and TextOr supply the fallbacks. An unset or empty variable keeps the built-in value, and
 * so does a port that is malformed or out of range.
 */
#include "net/store_address.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const std::size_t kMaxHostOrPath = 255;

// strtol must use up the whole text and give 1 to 65535. "8080" gives 8080, while "80x", "0" or
// "70000" give fallback.
int PortOr(const char* text, int fallback) {
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  if (*end != '\0' || port < 1 || port > 65535) return fallback;
  return static_cast<int>(port);
}

std::string TextOr(const char* text, const std::string& fallback) { return text && *text ? text : fallback; }

}  // namespace

// Each field falls back on its own: a bad port variable keeps builtIn's port but still lets a set
// host through.
StoreAddresses StoreAddressesFromEnvironment(EnvironmentLookup getEnv, const StoreAddresses& builtIn) {
  StoreAddresses addresses;
  addresses.storeHost = TextOr(getEnv("KESTRUM_STORE_HOST"), builtIn.storeHost);
  addresses.storeHttpsPort = PortOr(getEnv("KESTRUM_STORE_HTTPS_PORT"), builtIn.storeHttpsPort);
  addresses.storeHttpPort = PortOr(getEnv("KESTRUM_STORE_HTTP_PORT"), builtIn.storeHttpPort);
  addresses.filesPrimary = TextOr(getEnv("KESTRUM_FILES_PRIMARY"), builtIn.filesPrimary);
  addresses.filesSecondary = TextOr(getEnv("KESTRUM_FILES_SECONDARY"), builtIn.filesSecondary);
  return addresses;
}

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  std::size_t hostStart = url.find("://");
  hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
  std::size_t pathStart = url.find('/', hostStart);
  if (pathStart == std::string::npos) pathStart = url.size();
  std::string hostAndPort = url.substr(hostStart, pathStart - hostStart);
  const std::size_t colon = hostAndPort.rfind(':');
  if (colon != std::string::npos) {
    parts.port = PortOr(hostAndPort.c_str() + colon + 1, 0);
    hostAndPort.resize(colon);
  }
  parts.host = hostAndPort.substr(0, kMaxHostOrPath);
  parts.path = url.substr(pathStart, kMaxHostOrPath);
  if (parts.path.empty()) parts.path = "/";
  return parts;
}

bool IsWebAddress(const std::string& address) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::size_t length = std::strlen(scheme);
    if (address.size() <= length) continue;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i)
      same = std::tolower(static_cast<unsigned char>(address[i])) == scheme[i];
    if (same) return true;
  }
  return false;
}
