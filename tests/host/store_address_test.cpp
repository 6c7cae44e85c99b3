/*
 * Tests the reading of store addresses, the splitting of URLs and the web-address check against
 * fixed cases. A map stands in for the process environment, and Lookup hands its entries to
 * StoreAddressesFromEnvironment. Each table-driven test streams the input after a failed
 * expectation so the failing case can be identified.
 */
#include "net/store_address.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> environment;
// Returns nullptr for an unset name. Otherwise it returns a pointer into the map's own string,
// which stays valid only until the map is changed.
const char* Lookup(const char* name) {
  const auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

TEST(StoreAddresses, BuiltInNamesUnlessTheEnvironmentSaysOtherwise) {
  StoreAddresses vendor;
  vendor.storeHost = "store.vendor.example";
  vendor.filesPrimary = "files1.vendor.example";
  vendor.filesSecondary = "files2.vendor.example:8080";
  // The map is shared by every test, so it is emptied to give the vendor names with nothing set.
  environment.clear();
  StoreAddresses builtIn = StoreAddressesFromEnvironment(Lookup, vendor);
  EXPECT_EQ(builtIn.storeHost, "store.vendor.example");
  EXPECT_EQ(builtIn.storeHttpsPort, 443);
  EXPECT_EQ(builtIn.storeHttpPort, 80);
  EXPECT_EQ(builtIn.filesPrimary, "files1.vendor.example");
  EXPECT_EQ(builtIn.filesSecondary, "files2.vendor.example:8080");

  environment = {{"KESTRUM_STORE_HOST", "localhost"},
                 {"KESTRUM_STORE_HTTPS_PORT", "8443"},
                 {"KESTRUM_STORE_HTTP_PORT", "bogus"},
                 {"KESTRUM_FILES_PRIMARY", "localhost:9001"}};
  StoreAddresses local = StoreAddressesFromEnvironment(Lookup, vendor);
  EXPECT_EQ(local.storeHost, "localhost");
  EXPECT_EQ(local.storeHttpsPort, 8443);
  // "bogus" is not a number, so the HTTP port falls back to the built-in 80.
  EXPECT_EQ(local.storeHttpPort, 80);
  EXPECT_EQ(local.filesPrimary, "localhost:9001");
  // A variable that is unset leaves its vendor value untouched.
  EXPECT_EQ(local.filesSecondary, "files2.vendor.example:8080");
}

// Port 0 means no port or an unreadable one. The path is cut to 255 characters in total, so "/"
// plus 300 'p' keeps only 254 'p'.
TEST(SplitUrl, TakesHostPortAndPathCutTo255) {
  const struct {
    std::string url;
    std::string host;
    int port;
    std::string path;
  } cases[] = {
      {"https://store.example/v7udizaduv1.asp", "store.example", 0, "/v7udizaduv1.asp"},
      {"http://localhost:8080/vendors/calder/logo_s.png", "localhost", 8080, "/vendors/calder/logo_s.png"},
      {"https://host.example", "host.example", 0, "/"},
      {"no-scheme/path", "no-scheme", 0, "/path"},
      {"https://localhost:notaport/x", "localhost", 0, "/x"},
      {"https://" + std::string(300, 'h') + "/" + std::string(300, 'p'), std::string(255, 'h'), 0,
       "/" + std::string(254, 'p')},
      {"", "", 0, "/"},
  };
  for (const auto& c : cases) {
    const UrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }
}

// Only http or https counts, in any letter case, with something after "//". A leading space or a
// one-slash form fails.
TEST(IsWebAddress, OnlyHttpAndHttpsPages) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"https://support.example/help", true},
      {"http://support.example", true},
      {"HTTPS://SUPPORT.EXAMPLE/", true},
      {"https://", false},
      {"", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"mailto:help@support.example", false},
      {"javascript:alert(1)", false},
      {"ftp://files.example/", false},
      {" https://support.example", false},
      {"https:/support.example", false},
      {"httpss://support.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

}  // namespace
