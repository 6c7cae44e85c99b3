// Helpers for reading the seed data's text files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace storesim {

bool readFile(const std::filesystem::path& p, std::string* out);
std::string trim(const std::string& s);
// Lines without their line ends; a last line without one counts.
std::vector<std::string> lines(const std::string& text);

// Seed texts are shown by a Windows program in its ANSI code page: keep them to
// printable ASCII (plus line breaks and tabs in descriptions).
bool plainText(const std::string& s, bool multiLine);

// "key: value" lines from line `first` up to the next blank line; lines starting
// with "#" are comments. bodyStart receives the line after the blank one. Errors
// name source and the line number.
bool parseHeaderBlock(const std::vector<std::string>& ls, size_t* bodyStart,
                      std::map<std::string, std::string>* kv, const std::string& source, std::string* error,
                      size_t first = 0);

}  // namespace storesim
