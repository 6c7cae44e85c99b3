#include "net/store_address.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const std::size_t kMaxHostOrPath = 255;

int PortOr(const char* text, int fallback) {
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  if (*end != '\0' || port < 1 || port > 65535) return fallback;
  return static_cast<int>(port);
}

std::string TextOr(const char* text, const char* fallback) { return text && *text ? text : fallback; }

}  // namespace

StoreAddresses StoreAddressesFromEnvironment(EnvironmentLookup getEnv) {
  StoreAddresses addresses;
  addresses.storeHost = TextOr(getEnv("KESTRUM_STORE_HOST"), KESTRUM_DEFAULT_STORE_HOST);
  addresses.storeHttpsPort = PortOr(getEnv("KESTRUM_STORE_HTTPS_PORT"), 443);
  addresses.storeHttpPort = PortOr(getEnv("KESTRUM_STORE_HTTP_PORT"), 80);
  addresses.filesPrimary = TextOr(getEnv("KESTRUM_FILES_PRIMARY"), KESTRUM_DEFAULT_FILES_PRIMARY);
  addresses.filesSecondary = TextOr(getEnv("KESTRUM_FILES_SECONDARY"), KESTRUM_DEFAULT_FILES_SECONDARY);
  return addresses;
}

const StoreAddresses& CurrentStoreAddresses() {
  static const StoreAddresses addresses =
      StoreAddressesFromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
  return addresses;
}

std::string StoreUrl(bool secure, const std::string& path) {
  const StoreAddresses& addresses = CurrentStoreAddresses();
  const int port = secure ? addresses.storeHttpsPort : addresses.storeHttpPort;
  std::string url = secure ? "https://" : "http://";
  url += addresses.storeHost;
  if (port != (secure ? 443 : 80)) url += ":" + std::to_string(port);
  return url + path;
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
