// The product shown in the panel, and the rules that turn a catalog product
// or a purchase record into the panel's texts. No window code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"

// One file of a product with several files.
struct FileEntry {
  std::string name;
  std::string size;  // bytes, decimal digits
};

// The product now shown in the panel; read by downloads and the cart.
struct SelectedProduct {
  // The fourteen fields of a purchase record, in record order.
  std::string productId;
  std::string title;
  std::string fileName;  // several files: "name:size/name:size...", then the chosen name
  std::string version;
  std::string fileSize;
  std::string field5;
  std::string field6;
  std::string certificate;
  std::string serialNumber;
  std::string cartCode;
  std::string field10;
  std::string price;  // "legacy" marks a product no longer sold
  std::string postProcess;
  std::string orderNumber;

  std::string salePrice;
  std::string bundleOffer;
  std::string fileSizeText;
  std::string bundlePartnerId;
  std::string bundlePartnerTitle;
  std::string bundlePartnerPrice;
  std::string bundlePartnerCartCode;
  std::string readMoreText;
  std::string couponCode;
  std::vector<FileEntry> productFiles;
  bool multiFile = false;
  bool inCart = false;
};

const std::size_t kPurchaseFieldCount = 14;

// Empties the purchase fields, the bundle offer and the partner texts.
void ClearPanelTexts(SelectedProduct& product);

// Copies fields 0 to 13 of a "*"-separated purchase record. A shorter record
// leaves the missing fields empty; fields past 13 are ignored.
void TakePurchaseRecord(SelectedProduct& product, const std::string& record);

// A file name list names several files when it holds "/".
bool NamesSeveralFiles(const std::string& fileName);

// The items of "name:size/name:size"; an item without ":" is all name and
// has an empty size.
std::vector<FileEntry> ReadFileList(const std::string& fileName);

// Order number and the certificate link, and the serial number link when
// there is one.
std::string OrderInformation(const SelectedProduct& product);

// Numbers as the C library's atof reads them: the leading number, 0 when none.
double PriceNumber(const std::string& text);

// A sale price is a sale only when both are store prices and it is below
// the list price: a refused sale price leaves the list price.
bool IsOnSale(const std::string& salePrice, const std::string& price);

bool IsBundleId(const std::string& productId);

// The partner price at a discount of percent, rounded to cents, two
// decimals; the list price text unchanged when percent is 0 or less.
std::string DiscountedPrice(const std::string& listPrice, double percent);

// The bundle offer line of a product not owned, and the partner it offers.
struct BundleOfferLine {
  bool shown = false;
  std::string text;
  std::string partnerId;
  std::string partnerTitle;
  std::string partnerPrice;
  std::string partnerCartCode;
};
// ownsProduct tells whether the account owns a product (nobody owns anything
// when it is empty).
BundleOfferLine PlanBundleOffer(const CatalogProduct& product, const std::vector<CatalogRow>& rows,
                                const std::vector<CatalogProduct>& products,
                                const std::function<bool(const std::string&)>& ownsProduct = nullptr);

// The texts of the Add to Cart / Remove button and the sale line.
struct PriceTexts {
  std::string button;
  std::string saleLine;
};
PriceTexts PlanPriceTexts(const CatalogProduct& product, const SelectedProduct& selected, bool inCart);

// Where the product's picture is on the store web server.
std::string PicturePath(const std::string& vendorId, const std::string& productId, const std::string& price);
