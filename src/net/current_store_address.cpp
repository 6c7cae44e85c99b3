// The addresses the program runs with. Apart from the portable address
// rules because it reads the vendor's configuration, which only the
// programs link.
#include <cstdlib>

#include "net/store_address.h"
#include "net/vendor_configuration.h"

const StoreAddresses& CurrentStoreAddresses() {
  static const StoreAddresses addresses = [] {
    StoreAddresses builtIn;
    builtIn.storeHost = kVendorConfiguration.storeHost;
    builtIn.filesPrimary = kVendorConfiguration.filesPrimary;
    builtIn.filesSecondary = kVendorConfiguration.filesSecondary;
    return StoreAddressesFromEnvironment([](const char* name) -> const char* { return std::getenv(name); },
                                         builtIn);
  }();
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
