#include "catalog.h"
#include "seed_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace storesim {

const std::array<size_t, kCatalogFieldCount> kCatalogFieldWidths = {
    17, 101, 7, 11, 15001, 201, 151, 4, 3, 151, 151, 101, 7, 5, 3, 3, 256, 3, 181};

const std::array<size_t, kCatalogFieldCount> kProductFieldWidths = {
    21, 101, 11, 11, 15001, 201, 151, 4, 3, 101, 101, 12, 11, 5, 3, 3, 256, 2, 181};

const std::array<const char*, kCatalogFieldCount> kCatalogFieldKeys = {
    "id",          "title",   "price",       "field3",  "",           "summary", "categories",     "hidden",
    "field8",      "field9",  "field10",     "field11", "sale-price", "field13", "cart-attribute", "field15",
    "support-url", "field17", "bundle-offer"};

bool readFile(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool plainText(const std::string& s, bool multiLine) {
  return std::all_of(s.begin(), s.end(), [multiLine](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return true;
    return multiLine && (c == '\r' || c == '\n' || c == '\t');
  });
}

bool parseHeaderBlock(const std::vector<std::string>& ls, size_t* bodyStart,
                      std::map<std::string, std::string>* kv, const std::string& source, std::string* error,
                      size_t first) {
  size_t i = first;
  for (; i < ls.size(); ++i) {
    const std::string& line = ls[i];
    if (trim(line).empty()) {
      ++i;
      break;
    }
    if (line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      *error = source + ":" + std::to_string(i + 1) + ": expected \"key: value\"";
      return false;
    }
    std::string key = trim(line.substr(0, colon));
    if (kv->count(key)) {
      *error = source + ":" + std::to_string(i + 1) + ": duplicate key \"" + key + "\"";
      return false;
    }
    (*kv)[key] = trim(line.substr(colon + 1));
  }
  *bodyStart = i;
  return true;
}

namespace {

// The body after the header block, without surrounding blank lines, its lines
// joined by CRLF (the agent shows it in a Windows multi-line edit control).
std::string bodyText(const std::vector<std::string>& ls, size_t bodyStart) {
  size_t first = bodyStart, last = ls.size();
  while (first < last && trim(ls[first]).empty()) ++first;
  while (last > first && trim(ls[last - 1]).empty()) --last;
  std::string body;
  for (size_t i = first; i < last; ++i) {
    if (i > first) body += "\r\n";
    body += ls[i];
  }
  return body;
}

}  // namespace

bool parseProduct(const std::string& text, const std::string& source, Product* out, std::string* error) {
  std::vector<std::string> ls = lines(text);
  std::map<std::string, std::string> kv;
  size_t bodyStart = 0;
  if (!parseHeaderBlock(ls, &bodyStart, &kv, source, error)) return false;

  Product p;
  p.fields[kHidden] = "No";
  for (const auto& entry : kv) {
    auto it = std::find_if(kCatalogFieldKeys.begin(), kCatalogFieldKeys.end(),
                           [&](const char* k) { return *k && entry.first == k; });
    if (it == kCatalogFieldKeys.end()) {
      *error = source + ": unknown key \"" + entry.first + "\"";
      return false;
    }
    p.fields[static_cast<size_t>(it - kCatalogFieldKeys.begin())] = entry.second;
  }
  for (const char* required : {"id", "title", "price"}) {
    if (kv[required].empty()) {
      *error = source + ": missing \"" + required + "\"";
      return false;
    }
  }

  p.fields[kDescription] = bodyText(ls, bodyStart);

  for (size_t f = 0; f < kCatalogFieldCount; ++f) {
    const std::string& v = p.fields[f];
    std::string name = f == kDescription ? "description" : kCatalogFieldKeys[f];
    size_t limit = std::min(kCatalogFieldWidths[f], kProductFieldWidths[f]) - 1;
    if (v.size() > limit) {
      *error = source + ": " + name + " is " + std::to_string(v.size()) + " bytes, at most " +
               std::to_string(limit) + " fit";
      return false;
    }
    if (!plainText(v, f == kDescription)) {
      *error = source + ": " + name + " must be printable ASCII";
      return false;
    }
  }
  *out = std::move(p);
  return true;
}

bool validNoticeNumber(const std::string& number) {
  return !number.empty() && number.size() <= 10 &&
         number.find_first_not_of("0123456789") == std::string::npos;
}

bool parseNotice(const std::string& text, const std::string& source, Vendor* out, std::string* error) {
  std::vector<std::string> ls = lines(text);
  std::map<std::string, std::string> kv;
  size_t bodyStart = 0;
  if (!parseHeaderBlock(ls, &bodyStart, &kv, source, error)) return false;
  if (kv.size() != 1 || !validNoticeNumber(kv["number"])) {
    *error = source + ": needs exactly \"number:\" with 1 to 10 digits";
    return false;
  }
  std::string body = bodyText(ls, bodyStart);
  if (!plainText(body, true)) {
    *error = source + ": the notice must be printable ASCII";
    return false;
  }
  out->noticeNumber = kv["number"];
  out->noticeText = body;
  return true;
}

std::string noticeReply(const Vendor& vendor) {
  if (vendor.noticeNumber.empty()) return "";
  return std::string(10 - std::min<size_t>(vendor.noticeNumber.size(), 10), ' ') + vendor.noticeNumber +
         vendor.noticeText;
}

bool loadSeedData(const std::string& dataDir, SeedData* out, std::string* error) {
  SeedData data;
  fs::path root = fs::path(dataDir) / "vendors";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    *error = root.string() + ": not a directory";
    return false;
  }
  std::vector<fs::path> vendorDirs;
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.is_directory()) vendorDirs.push_back(e.path());
  std::sort(vendorDirs.begin(), vendorDirs.end());

  for (const fs::path& dir : vendorDirs) {
    fs::path vfile = dir / "vendor.txt";
    std::string text;
    if (!readFile(vfile, &text)) {
      *error = vfile.string() + ": cannot read";
      return false;
    }
    std::map<std::string, std::string> kv;
    size_t bodyStart = 0;
    if (!parseHeaderBlock(lines(text), &bodyStart, &kv, vfile.string(), error)) return false;
    Vendor v;
    v.id = kv["id"];
    v.name = kv["name"];
    v.password = kv["password"];
    if (v.id.empty() || v.name.empty() || !plainText(v.id + v.name + v.password, false)) {
      *error = vfile.string() + ": needs plain-text \"id\" and \"name\"";
      return false;
    }

    std::vector<fs::path> productFiles;
    for (const auto& e : fs::directory_iterator(dir / "products", ec))
      if (e.is_regular_file() && e.path().extension() == ".txt") productFiles.push_back(e.path());
    std::sort(productFiles.begin(), productFiles.end());
    for (const fs::path& pf : productFiles) {
      Product p;
      if (!readFile(pf, &text)) {
        *error = pf.string() + ": cannot read";
        return false;
      }
      if (!parseProduct(text, pf.string(), &p, error)) return false;
      for (const Product& other : v.products) {
        if (other.id() == p.id()) {
          *error = pf.string() + ": duplicate product id " + p.id();
          return false;
        }
      }
      v.products.push_back(std::move(p));
    }
    fs::path noticeFile = dir / "notice.txt";
    if (fs::exists(noticeFile, ec)) {
      if (!readFile(noticeFile, &text)) {
        *error = noticeFile.string() + ": cannot read";
        return false;
      }
      if (!parseNotice(text, noticeFile.string(), &v, error)) return false;
    }
    fs::path couponFile = dir / "coupons.txt";
    if (fs::exists(couponFile, ec)) {
      if (!readFile(couponFile, &text)) {
        *error = couponFile.string() + ": cannot read";
        return false;
      }
      if (!parseCoupons(text, couponFile.string(), &v.coupons, error)) return false;
    }
    std::string vid = v.id;
    if (!data.vendors.emplace(vid, std::move(v)).second) {
      *error = vfile.string() + ": duplicate vendor id " + vid;
      return false;
    }
  }
  if (!loadAccounts(dataDir, &data, error)) return false;
  *out = std::move(data);
  return true;
}

std::string catalogReply(const Vendor& vendor) {
  std::string out = vendor.id + '\x01' + vendor.name + '\x01' + std::to_string(vendor.products.size());
  for (const Product& p : vendor.products) {
    out += '\x02';
    for (size_t f = 0; f < kCatalogFieldCount; ++f) {
      if (f > 0) out += '\x01';
      out += p.fields[f];
    }
  }
  return out;
}

}  // namespace storesim
