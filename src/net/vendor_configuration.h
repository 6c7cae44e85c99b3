// The vendor a program is built for. The build writes the one definition
// from the vendor's vendor.ini and links it into the program alone, so the
// layers are the same for every vendor.
#pragma once

struct VendorConfiguration {
  // Fixed-length fields: the value followed by NUL bytes up to the length.
  char name[34];
  char id[6];
  char password[8];
  const char* storeHost;
  const char* filesPrimary;    // host[:port]
  const char* filesSecondary;  // host[:port]
  const char* version;         // four numbers, "2.0.2.9"
};

extern const VendorConfiguration kVendorConfiguration;
