// The vendor this build serves, as store requests carry it.
#pragma once

#include <string>

struct VendorState {
  std::string vendorName;
  std::string vendorId;
  std::string vendorPassword;
  // " (Version " and the vendor's version: the title's end, without a
  // closing parenthesis.
  std::string versionText;
  // "&vendor=...&vendorid=...&vendorpwd=...&channel=0": what purchase and
  // PayPal requests carry.
  std::string vendorParams;
  std::string currencySymbol;
  // Set once the vendor values are usable: no store request is made before.
  bool storeReady = false;
  // The copies of the vendor id and password that store requests carry.
  std::string requestVendorId;
  std::string requestVendorPassword;
};
