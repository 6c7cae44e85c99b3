// The file servers and the requests that lead to them: generated product files,
// Range replies, the file link and vendor post-processing replies, and the faults a
// test can switch on per file server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog.h"
#include "form.h"
#include "http.h"

namespace storesim {

// Largest generated file; ids of the form "test-<bytes>" may ask for up to this.
constexpr uint64_t kMaxGeneratedFileBytes = uint64_t(1) << 40;
// Size of a single-file purchase whose record carries no size.
constexpr uint64_t kDefaultFileBytes = 1u << 20;

// A file a file server can send: its bytes are generated from the seed.
struct ServedFile {
  std::string name;
  uint64_t size = 0;
  uint64_t seed = 0;
  bool text = false;     // a ".txt" name: readable numbered lines instead of random bytes
  int64_t modified = 0;  // its Last-Modified time, seconds since 1970
};

// Build `build` (2 and up) of a file: other bytes, another ETag and a later
// Last-Modified; another size too unless `sameSize`. Build 1 is the file itself.
ServedFile fileBuild(const ServedFile& file, uint64_t build, bool sameSize);
// The file's strong ETag (quoted) and its Last-Modified date as HTTP writes it.
std::string fileETag(const ServedFile& file);
std::string fileLastModified(const ServedFile& file);

// Writes bytes [offset, offset + n) of the file generated from `seed`. Any range can
// be produced on its own, so nothing is ever held whole.
void generatedFileBytes(uint64_t seed, uint64_t offset, char* out, size_t n);
// The same for a text file: lines of 64 bytes ending in CR LF, numbered from 1.
void generatedTextBytes(uint64_t offset, char* out, size_t n);
// Bytes [offset, offset + n) of a served file, whichever kind it is.
void servedFileBytes(const ServedFile& file, uint64_t offset, char* out, size_t n);

// One downloadable file of a purchase record: a single file, or one item of several.
struct PurchaseFile {
  std::string name;
  std::string size;  // decimal bytes as the record has them
};
// The files of a purchase, in record order; none for a voucher.
std::vector<PurchaseFile> purchaseFiles(const Purchase& purchase);

// The file id handed out by the file link request for one file of an account's
// purchase: 16 hexadecimal digits, the same every time.
std::string fileIdFor(const std::string& email, const std::string& vendorId, const std::string& productId,
                      size_t fileIndex);

// The file an id names: one handed out by the file link request, or "test-<bytes>"
// (a generated file of that size that belongs to no purchase). False for anything else.
bool findServedFile(const SeedData& seed, const std::string& id, ServedFile* out);

// Faults of one file server, set through the control interface. Everything off is a
// healthy server.
struct FileServerFaults {
  bool down = false;  // the listening socket is closed: connections are refused
  bool hang = false;  // reads the request, sends nothing, keeps the connection
  int status = 0;     // 404 or 500: an HTML error page instead of the file
  // The whole file whatever the Range asks: as a 200, or as a 206 without
  // Content-Range, or as a 206 with "Content-Range: bytes */SIZE".
  enum class IgnoredRange { No, As200, As206, As206Star } ignoreRange = IgnoredRange::No;
  bool ignoreIfRange = false;  // Range is honoured whatever If-Range names
  uint64_t build = 1;          // the build of every file this server sends
  bool sameSize = false;       // a build other than 1 keeps the file's size
  bool totalSet = false;       // Content-Range total replaced by `total`; "none" omits the header
  std::string total;
  bool noLength = false;  // no Content-Length: the body ends when the connection closes
  bool dropSet = false;   // the connection is cut after `dropAfter` body bytes
  uint64_t dropAfter = 0;
  bool stallSet = false;  // after `stallAfter` body bytes nothing more is sent
  uint64_t stallAfter = 0;
  uint64_t rate = 0;   // bytes per second; 0 = as fast as the connection takes them
  int remaining = -1;  // file requests the request faults still apply to; -1 = until changed

  // Faults that act on a file request (all but `down`).
  bool actOnRequests() const;
};

// Reads the query of POST /control/fileserver (every field but the listener).
bool parseFileServerFaults(const Form& query, FileServerFaults* out, std::string* error);

// The reply of a file server to GET /sendfile.php for this file, with these faults.
Response fileReply(const ServedFile& file, const Request& req, const FileServerFaults& faults);
// A file server's HTML error page (404 for an unknown id, or a fault's 404 or 500).
Response fileErrorPage(int status);

// "/k7getfile.asp": "success|<product id>|<file index>|<size>|<file id>" for a file of
// a product the logged-in account owns; otherwise one "Error:..." word.
std::string fileLinkReply(const SeedData& seed, const Form& form);

// "/vendorscripts/<vendor>/postprocess.asp": "success" when the account owns the
// product under that order number and serial; otherwise one "Error:..." word.
std::string postProcessReply(const SeedData& seed, const std::string& pathVendorId, const Form& form);

}  // namespace storesim
