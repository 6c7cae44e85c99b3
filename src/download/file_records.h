// Downloaded files: the size text and the file status of the panel.
#pragma once

#include <string>

struct StoreSession;

// A byte count in text (read as strtoll reads it with base 0) as the shell's
// short size text ("1.00 MB"); empty when the text holds no count, a
// negative one or one beyond 64 bits.
std::string SizeText(const std::string& text);

// Fills the file status of an owned product from its downloaded file.
void ShowFileStatus(StoreSession& session);
