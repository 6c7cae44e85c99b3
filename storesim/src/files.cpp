/*
 * Serves download files whose bytes are computed, not stored: content is a function of a 64-bit
 * seed and the byte position, so any range can be produced on demand and matches the same bytes of
 * the whole file. File ids are hashes of the account e-mail, vendor, product and file index;
 * fileLinkReply hands them out, and findServedFile resolves one by recomputing the id for every
 * purchased file. fileReply turns a found file and the request's Range and If-Range headers into a
 * streamed reply, shaped by the FileServerFaults that parseFileServerFaults reads from a query.
 * ETag and Last-Modified derive from seed, size and build, so a newer build changes them.
 */
#include "files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace storesim {

namespace {

// Pieces of a streamed file body; throttled replies send smaller ones.
constexpr size_t kPieceBytes = 256 * 1024;

// Hashes the parts byte by byte; the same parts in the same order always give the same value,
// which lets seeds and file ids be recomputed instead of stored.
uint64_t fnv1a(const std::vector<std::string>& parts) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string& part : parts) {
    for (unsigned char c : part) h = (h ^ c) * 0x100000001b3ull;
    h = (h ^ 0xff) * 0x100000001b3ull;  // keeps ("ab","c") apart from ("a","bc")
  }
  return h;
}

// Scrambles a 64-bit value with an add and three xor-shift-multiply steps; generatedFileBytes
// feeds it the seed xored with a word index, so neighbouring words come out unrelated.
uint64_t mix64(uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Decimal digits only, at most `maxValue`.
bool parseBytes(const std::string& text, uint64_t maxValue, uint64_t* out) {
  // At most 19 digits, so stoull stays within uint64_t; a 20th digit is refused even when the
  // value would fit.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  uint64_t v = std::stoull(text);
  if (v > maxValue) return false;
  *out = v;
  return true;
}

// Last-Modified of every first build: a day in 2026, plus a time of day from the seed.
constexpr int64_t kFirstBuildDate = 1772323200;  // Sun, 01 Mar 2026 00:00:00 GMT
constexpr int64_t kDaySeconds = 86400;
// Highest build number that the build fault accepts.
constexpr uint64_t kMaxBuild = 1000;

// Lowercases the product id and includes the version, so the same file name under another version
// gets different bytes.
uint64_t fileSeed(const std::string& vendorId, const Purchase& purchase, const std::string& name) {
  return fnv1a(
      {vendorId, lowerCase(purchase.fields[kPurchaseProductId]), name, purchase.fields[kPurchaseVersion]});
}

// The requested byte range of a file of `size` bytes.
struct ByteRange {
  // Whole means no usable Range header, so everything is sent; Unsatisfiable means a well-formed
  // range that starts at or past the end.
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  uint64_t first = 0, last = 0;
};

// "bytes=F-", "bytes=F-L" or "bytes=-N"; anything else (several ranges, other units,
// garbage) is ignored and the whole file sent, as a server may.
ByteRange parseRange(const std::string& header, uint64_t size) {
  ByteRange r;
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return r;
  std::string spec = header.substr(prefix.size());
  size_t dash = spec.find('-');
  if (dash == std::string::npos || spec.find(',') != std::string::npos) return r;
  std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  uint64_t first = 0, last = 0;
  const uint64_t any = UINT64_MAX / 2;
  // For a 1000-byte file, "bytes=-300" gives 700-999 and "bytes=-5000" gives 0-999; a zero suffix
  // is ignored.
  if (a.empty()) {  // the last N bytes
    if (!parseBytes(b, any, &last) || last == 0) return r;
    first = size > last ? size - last : 0;
    last = size - 1;
  } else {
    // An end before the start discards the header; an end past the file is clamped, so
    // "bytes=900-2000" on 1000 bytes gives 900-999.
    if (!parseBytes(a, any, &first) || (!b.empty() && (!parseBytes(b, any, &last) || last < first))) return r;
    last = b.empty() ? size - 1 : std::min(last, size - 1);
  }
  // An empty file makes every range unsatisfiable, because first can never be below zero.
  if (first >= size) {
    r.kind = ByteRange::Unsatisfiable;
    return r;
  }
  r.kind = ByteRange::Part;
  r.first = first;
  r.last = last;
  return r;
}

// Sends bytes [first, first + length) of the file, stopping after `stopAfter`
// bytes, at `rate` bytes per second when not 0. False when the body ended short.
BodyStream generatedBody(const ServedFile& file, uint64_t first, uint64_t length, uint64_t stopAfter,
                         uint64_t rate) {
  // The stream captures its arguments by value, so it can run after this call returns, generating
  // the bytes afresh each time.
  return [=](const BodyWriter& write) {
    using Clock = std::chrono::steady_clock;
    const uint64_t limit = std::min(length, stopAfter);
    // Throttled pieces are a twentieth of the rate, so a slow reply still writes about twenty
    // times a second: at 1000 bytes per second each piece is 50 bytes.
    const size_t piece =
        rate == 0 ? kPieceBytes : static_cast<size_t>(std::clamp<uint64_t>(rate / 20, 1, kPieceBytes));
    std::vector<char> buf(piece);
    const Clock::time_point start = Clock::now();
    uint64_t sent = 0;
    while (sent < limit) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(piece, limit - sent));
      servedFileBytes(file, first + sent, buf.data(), n);
      if (!write(buf.data(), n)) return false;
      sent += n;
      // Waits until the moment the bytes sent so far are due, measured from the start, so
      // oversleeping never accumulates: after 500 bytes at 1000 per second it waits until 0.5 s
      // in.
      if (rate != 0)
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(
                        static_cast<int64_t>(static_cast<double>(sent) * 1e6 / static_cast<double>(rate))));
    }
    // A drop or stall limit below length leaves sent short and yields false, as with length 1000
    // and stopAfter 400.
    return sent == length;
  };
}

// A 404 gets its own text; every other status gets a generic one.
std::string htmlPage(int status) {
  const std::string title = std::to_string(status) + " " + reasonPhrase(status);
  const char* text = status == 404 ? "The requested file was not found on this server."
                                   : "The server could not send the file.";
  return "<!DOCTYPE html>\r\n<html><head><title>" + title + "</title></head>\r\n<body><h1>" + title +
         "</h1>\r\n<p>" + text + "</p>\r\n</body></html>\r\n";
}

// The account's purchase of a product (letter case ignored), vouchers apart.
const Purchase* ownedPurchase(const Account& account, const std::string& vendorId,
                              const std::string& productId) {
  // Returns the first match; unlike ownsProduct, the product id is compared without letter case.
  for (const Purchase& p : account.purchases)
    if (p.vendorId == vendorId && p.fields[kPurchaseFiles] != "VOUCHER" &&
        lowerCase(p.fields[kPurchaseProductId]) == lowerCase(productId))
      return &p;
  return nullptr;
}

}  // namespace

// Only the unaligned head and tail go byte by byte; the middle takes one mix64 per eight bytes.
// Offset 5 with n 20 does positions 5-7 singly, 8-23 as two words and 24 singly.
void generatedFileBytes(uint64_t seed, uint64_t offset, char* out, size_t n) {
  // Byte p is byte p % 8 (little-endian) of mix64(seed ^ p / 8).
  size_t i = 0;
  auto byteAt = [seed](uint64_t pos) {
    return static_cast<char>(mix64(seed ^ (pos / 8)) >> (8 * (pos % 8)));
  };
  for (; i < n && (offset + i) % 8 != 0; ++i) out[i] = byteAt(offset + i);
  for (; i + 8 <= n; i += 8) {
    uint64_t word = mix64(seed ^ ((offset + i) / 8));
    for (unsigned b = 0; b < 8; ++b) out[i + b] = static_cast<char>(word >> (8 * b));
  }
  for (; i < n; ++i) out[i] = byteAt(offset + i);
}

void generatedTextBytes(uint64_t offset, char* out, size_t n) {
  constexpr size_t kLineBytes = 64;
  char line[kLineBytes + 1];
  for (size_t i = 0; i < n;) {
    const uint64_t pos = offset + i;
    std::snprintf(line, sizeof line, "Kestrum demo file, Calder Simulation Studios. Line %010llu \r\n",
                  static_cast<unsigned long long>(pos / kLineBytes + 1));
    const size_t from = pos % kLineBytes, take = std::min(kLineBytes - from, n - i);
    std::memcpy(out + i, line + from, take);
    i += take;
  }
}

void servedFileBytes(const ServedFile& file, uint64_t offset, char* out, size_t n) {
  if (file.text)
    generatedTextBytes(offset, out, n);
  else
    generatedFileBytes(file.seed, offset, out, n);
}

// With "/", each item is "name:size", and an item without ":" gets an empty size, which callers
// read as kDefaultFileBytes: "a.exe:100/b.txt" gives (a.exe, 100) and (b.txt, empty). A single
// name takes the purchase's size field.
std::vector<PurchaseFile> purchaseFiles(const Purchase& purchase) {
  const std::string& files = purchase.fields[kPurchaseFiles];
  std::vector<PurchaseFile> out;
  if (files.empty() || files == "VOUCHER") return out;
  if (files.find('/') == std::string::npos) {
    out.push_back({files, purchase.fields[kPurchaseSize]});
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t slash = files.find('/', start);
    std::string item = files.substr(start, slash == std::string::npos ? slash : slash - start);
    size_t colon = item.find(':');
    out.push_back({item.substr(0, colon), colon == std::string::npos ? "" : item.substr(colon + 1)});
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// Prints the hash as 16 lowercase hex digits; the e-mail and product id are lowercased but the
// vendor id is not.
std::string fileIdFor(const std::string& email, const std::string& vendorId, const std::string& productId,
                      size_t fileIndex) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(
                    fnv1a({lowerCase(email), vendorId, lowerCase(productId), std::to_string(fileIndex)})));
  return text;
}

// A "test-N" id needs no purchase and yields an N-byte file; any other id must be 16 characters
// and is found by recomputing fileIdFor for every file of every account, with the first match
// winning.
bool findServedFile(const SeedData& seed, const std::string& id, ServedFile* out) {
  const std::string testPrefix = "test-";
  if (id.compare(0, testPrefix.size(), testPrefix) == 0) {
    uint64_t size = 0;
    if (!parseBytes(id.substr(testPrefix.size()), kMaxGeneratedFileBytes, &size)) return false;
    const uint64_t seed = fnv1a({id});
    *out = {id + ".bin", size, seed, false, kFirstBuildDate + static_cast<int64_t>(seed % kDaySeconds)};
    return true;
  }
  if (id.size() != 16) return false;
  for (const Account& account : seed.accounts) {
    for (const Purchase& purchase : account.purchases) {
      std::vector<PurchaseFile> files = purchaseFiles(purchase);
      for (size_t i = 0; i < files.size(); ++i) {
        if (fileIdFor(account.email, purchase.vendorId, purchase.fields[kPurchaseProductId], i) != id)
          continue;
        uint64_t size = kDefaultFileBytes;
        // A match whose size cannot be read ends the search with false instead of trying later
        // purchases.
        if (!files[i].size.empty() && !parseBytes(files[i].size, kMaxGeneratedFileBytes, &size)) return false;
        const std::string& name = files[i].name;
        // Names ending in .txt, in any letter case, are served as numbered text lines.
        const bool text = name.size() > 4 && lowerCase(name.substr(name.size() - 4)) == ".txt";
        // The seed also picks a time of day within the first build's day, so each file keeps a
        // stable Last-Modified.
        const uint64_t fileSeedValue = fileSeed(purchase.vendorId, purchase, name);
        *out = {name, size, fileSeedValue, text,
                kFirstBuildDate + static_cast<int64_t>(fileSeedValue % kDaySeconds)};
        return true;
      }
    }
  }
  return false;
}

// Build b reseeds from the old seed and b, moves b - 1 days later and, unless sameSize, grows by
// (b - 1) * (size / 4 + 1) up to kMaxGeneratedFileBytes: 1000 bytes at build 3 become 1502.
ServedFile fileBuild(const ServedFile& file, uint64_t build, bool sameSize) {
  if (build <= 1) return file;
  ServedFile newer = file;
  newer.seed = mix64(file.seed ^ build);
  // Generated bytes: a text file's lines would not change with the build.
  newer.text = false;
  if (!sameSize) newer.size = std::min(kMaxGeneratedFileBytes, file.size + (build - 1) * (file.size / 4 + 1));
  newer.modified = file.modified + static_cast<int64_t>(build - 1) * kDaySeconds;
  return newer;
}

// A strong tag, with no W/ prefix, built from seed and size only.
std::string fileETag(const ServedFile& file) {
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"",
                static_cast<unsigned long long>(mix64(file.seed ^ mix64(file.size))));
  return text;
}

// Uses fixed English day and month names, so the HTTP date does not depend on the process locale
// as strftime's names would.
std::string fileLastModified(const ServedFile& file) {
  const time_t when = static_cast<time_t>(file.modified);
  std::tm utc{};
  gmtime_r(&when, &utc);
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// Down and same-size alone do not act on requests, so "times" cannot rest on them.
bool FileServerFaults::actOnRequests() const {
  return hang || status != 0 || ignoreRange != IgnoredRange::No || ignoreIfRange || build != 1 || totalSet ||
         noLength || dropSet || stallSet || rate != 0;
}

// Fills a local copy and writes *out only after every check passes, so a refused query leaves *out
// untouched and *error names the first problem found.
bool parseFileServerFaults(const Form& q, FileServerFaults* out, std::string* error) {
  FileServerFaults f;
  // Both helpers return true when the key is absent, so only keys that are given get checked.
  auto flag = [&](const char* name, bool* value) {
    if (!q.has(name)) return true;
    std::string v = q.get(name);
    if (v != "0" && v != "1") {
      *error = std::string(name) + " must be 0 or 1";
      return false;
    }
    *value = v == "1";
    return true;
  };
  auto bytes = [&](const char* name, bool* set, uint64_t* value) {
    if (!q.has(name)) return true;
    if (!parseBytes(q.get(name), kMaxGeneratedFileBytes, value)) {
      *error = std::string(name) + " must be a byte count";
      return false;
    }
    if (set) *set = true;
    return true;
  };
  if (!flag("down", &f.down) || !flag("hang", &f.hang) || !flag("ignore-if-range", &f.ignoreIfRange) ||
      !flag("same-size", &f.sameSize) || !bytes("drop-after", &f.dropSet, &f.dropAfter) ||
      !bytes("stall-after", &f.stallSet, &f.stallAfter) || !bytes("rate", nullptr, &f.rate))
    return false;
  if (q.has("rate") && f.rate == 0) {
    *error = "rate must be at least 1 byte per second";
    return false;
  }
  if (q.has("ignore-range")) {
    const std::string v = q.get("ignore-range");
    using Ignored = FileServerFaults::IgnoredRange;
    // Any other value leaves ignoreRange as it was, and the next check refuses it when that is No.
    f.ignoreRange = v == "1"          ? Ignored::As200
                    : v == "206"      ? Ignored::As206
                    : v == "206-star" ? Ignored::As206Star
                    : v == "0"        ? Ignored::No
                                      : f.ignoreRange;
    if (v != "0" && f.ignoreRange == Ignored::No) {
      *error = "ignore-range must be 0, 1, 206 or 206-star";
      return false;
    }
  }
  if (q.has("build") && (!parseBytes(q.get("build"), kMaxBuild, &f.build) || f.build == 0)) {
    *error = "build must be a number from 1 to " + std::to_string(kMaxBuild);
    return false;
  }
  // Checked after build is read; fileBuild ignores sameSize at build 1.
  if (f.sameSize && f.build == 1) {
    *error = "same-size needs a build other than 1";
    return false;
  }
  if (q.has("status")) {
    std::string s = q.get("status");
    if (s != "404" && s != "500") {
      *error = "status must be 404 or 500";
      return false;
    }
    f.status = std::stoi(s);
  }
  // Replaces the size in a 206's Content-Range; the value "none" makes fileReply omit that header.
  if (q.has("total")) {
    f.total = q.get("total");
    if (f.total.empty() || f.total.size() > 100 ||
        std::any_of(f.total.begin(), f.total.end(), [](unsigned char c) { return c < 0x21 || c > 0x7e; })) {
      *error = "total must be 1 to 100 printable characters without blanks";
      return false;
    }
    f.totalSet = true;
  }
  if (q.has("length")) {
    if (q.get("length") != "none") {
      *error = "length must be none";
      return false;
    }
    f.noLength = true;
  }
  if (f.dropSet && f.stallSet) {
    *error = "drop-after and stall-after exclude each other";
    return false;
  }
  // Read after every other fault so that actOnRequests sees them all.
  if (q.has("times")) {
    uint64_t times = 0;
    if (!parseBytes(q.get("times"), 1000000, &times) || times == 0 || !f.actOnRequests()) {
      *error = "times must be a positive count and needs a fault that acts on requests";
      return false;
    }
    f.remaining = static_cast<int>(times);
  }
  // Checked last, so a bad value for a known key is reported first; listener is accepted but not
  // read here.
  for (const auto& pair : q.pairs()) {
    static const char* const known[] = {
        "listener",    "down", "hang",  "status", "ignore-range", "total",     "drop-after",
        "stall-after", "rate", "times", "length", "build",        "same-size", "ignore-if-range"};
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return pair.first == k; })) {
      *error = "unknown fault " + pair.first;
      return false;
    }
  }
  *out = f;
  return true;
}

Response fileErrorPage(int status) {
  Response r;
  r.status = status;
  r.contentType = "text/html";
  r.body = htmlPage(status);
  return r;
}

// Hang and status act before the file, its range or its headers are looked at.
Response fileReply(const ServedFile& requested, const Request& req, const FileServerFaults& faults) {
  if (faults.hang) {
    Response r;
    r.disposition = Disposition::Hang;
    return r;
  }
  if (faults.status != 0) return fileErrorPage(faults.status);

  using Ignored = FileServerFaults::IgnoredRange;
  // Applied first so that ETag and Last-Modified describe the bytes actually sent.
  const ServedFile file = fileBuild(requested, faults.build, faults.sameSize);
  const std::string etag = fileETag(file), lastModified = fileLastModified(file);
  ByteRange range;
  // If-Range: the Range holds only while its validator names the file sent now
  // (compared strongly: a weak tag never matches); otherwise the whole file.
  const std::string ifRange = req.header("If-Range");
  // Only the exact text of the current ETag or Last-Modified matches, so a resume made with build
  // 1's tag while build 2 is served gets the whole file.
  const bool rangeHolds =
      ifRange.empty() || faults.ignoreIfRange || ifRange == etag || ifRange == lastModified;
  // With ignoreRange set the Range header is never parsed, and range stays Whole.
  if (faults.ignoreRange == Ignored::No && rangeHolds) range = parseRange(req.header("Range"), file.size);
  Response r;
  r.contentType = "application/octet-stream";
  r.headers.push_back({"Accept-Ranges", "bytes"});
  r.headers.push_back({"ETag", etag});
  r.headers.push_back({"Last-Modified", lastModified});
  if (range.kind == ByteRange::Unsatisfiable) {
    r.status = 416;
    r.contentType = "text/html";
    r.headers.push_back({"Content-Range", "bytes */" + std::to_string(file.size)});
    r.body = htmlPage(416);
    return r;
  }
  uint64_t first = 0, length = file.size;
  if (range.kind == ByteRange::Part) {
    first = range.first;
    length = range.last - range.first + 1;
    r.status = 206;
    // Bytes 100-199 of a 1000-byte file give "bytes 100-199/1000", unless the total fault replaces
    // the 1000.
    std::string total = faults.totalSet ? faults.total : std::to_string(file.size);
    if (total != "none")
      r.headers.push_back({"Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" + total});
  } else if (faults.ignoreRange == Ignored::As206 || faults.ignoreRange == Ignored::As206Star) {
    // The whole file, yet called a part.
    r.status = 206;
    if (faults.ignoreRange == Ignored::As206Star)
      r.headers.push_back({"Content-Range", "bytes */" + std::to_string(file.size)});
  }
  r.headers.push_back({"Content-Disposition", "attachment; filename=\"" + file.name + "\""});
  r.streamLength = faults.noLength ? Response::kUnannouncedLength : length;
  // parseFileServerFaults refuses drop and stall together; either one stops the stream after that
  // many bytes.
  uint64_t stopAfter = faults.dropSet ? faults.dropAfter : faults.stallSet ? faults.stallAfter : length;
  r.stream = generatedBody(file, first, length, stopAfter, faults.rate);
  // A stalled reply keeps its connection open once the body stops short.
  if (faults.stallSet) r.disposition = Disposition::Hang;
  return r;
}

// Replies "success|" with the stored product id, file index, size and file id, or "Error:" and a
// short code.
std::string fileLinkReply(const SeedData& seed, const Form& form) {
  auto vendor = seed.vendors.find(form.get("vid"));
  if (vendor == seed.vendors.end() || vendor->second.password != form.get("vpwd")) return "Error:vendor";
  const Account* account = findAccount(seed, form.get("login"), form.get("password"));
  if (!account) return "Error:login";
  // "<product id>" for a product with one file, "<product id>:<index>" for one of several.
  std::string key = form.get("pid");
  // Splits at the last ":", so a key without one is all product id.
  size_t colon = key.rfind(':');
  std::string productId = key.substr(0, colon);
  const Purchase* purchase = ownedPurchase(*account, vendor->first, productId);
  if (!purchase) return "Error:notowned";
  std::vector<PurchaseFile> files = purchaseFiles(*purchase);
  // A record that lists no file has none to link to.
  if (files.empty()) return "Error:file";
  const bool several = purchase->fields[kPurchaseFiles].find('/') != std::string::npos;
  uint64_t index = 0;
  // An index must be present exactly when the purchase lists several files, and it must be below
  // their count: with files "a:10/b:20", "X:1" gives index 1 and size 20, while "X" or "X:2" is
  // refused.
  if (several != (colon != std::string::npos) ||
      (several && (!parseBytes(key.substr(colon + 1), files.size() - 1, &index))))
    return "Error:file";
  uint64_t size = kDefaultFileBytes;
  if (!files[index].size.empty() && !parseBytes(files[index].size, kMaxGeneratedFileBytes, &size))
    return "Error:file";
  return "success|" + purchase->fields[kPurchaseProductId] + "|" + std::to_string(index) + "|" +
         std::to_string(size) + "|" +
         fileIdFor(account->email, vendor->first, purchase->fields[kPurchaseProductId], index);
}

// The vendor id must agree between path and form, and the stored order number and serial must
// equal ordernum and data exactly.
std::string postProcessReply(const SeedData& seed, const std::string& pathVendorId, const Form& form) {
  if (form.get("action") != "postprocess") return "Error:action";
  if (form.get("vendorid") != pathVendorId || !seed.vendors.count(pathVendorId)) return "Error:vendor";
  const Account* account = findAccount(seed, form.get("email"), form.get("password"));
  if (!account) return "Error:login";
  const Purchase* purchase = ownedPurchase(*account, pathVendorId, form.get("productid"));
  if (!purchase || purchase->fields[kPurchaseOrder] != form.get("ordernum")) return "Error:order";
  if (purchase->fields[kPurchaseSerial] != form.get("data")) return "Error:serial";
  return "success";
}

}  // namespace storesim
