// Text settings under the program's key in the current user's registry.
#pragma once

#include <cstddef>
#include <string>

extern const char kSettingsKey[];  // "Software\Orvell Software\V7Udizaduv\"

// The longest text a setting can hold and be read back.
const std::size_t kMaxSettingLength = 254;

// 0 when the key cannot be opened (value unchanged); otherwise 1, and value
// holds the stored text when it is a non-empty string of at most maxLength
// characters (else it stays as it was).
int ReadSetting(const std::string& name, std::string& value, std::size_t maxLength = kMaxSettingLength);

// Stores text, creating the key when needed. 1 on success, 0 when the key
// cannot be opened or created, -1 when the value cannot be stored.
int WriteSetting(const std::string& name, const std::string& text);

// Deletes a value when the key exists. 1 when the key could be opened (the
// value is gone, or was never there), 0 when it could not.
int DeleteSetting(const std::string& name);
