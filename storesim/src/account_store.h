// Accounts created or changed through the store ("/k7account.asp"): the
// account form's actions, the verification mail and link, and the files in
// the state directory that keep these accounts across restarts.
#pragma once

#include <string>

#include "catalog.h"
#include "form.h"

namespace storesim {

// Reads STATE/accounts/*.txt over the seed accounts: a file named like a seed
// account's file replaces that account, "new-N" files add accounts.
bool loadStateAccounts(const std::string& stateDir, SeedData* data, std::string* error);
// Writes the account to STATE/accounts (nothing without a state directory),
// so that what changed in it, purchases included, outlives a restart.
bool saveAccount(const std::string& stateDir, const Account& account);
// Forgets every account created or changed through the store, and the mail.
void clearStateAccounts(const std::string& stateDir);

// The reply to a "/k7account.asp" form ("view", "new", "update", "resend").
// host is where the verification link points (the request's Host header).
std::string accountFormReply(SeedData* data, const std::string& stateDir, const Form& form,
                             const std::string& host);

// Marks the account verified when code is the one its link carries (any code
// when requireCode is false). False for an unknown e-mail or a wrong code.
bool verifyAccount(SeedData* data, const std::string& stateDir, const std::string& email,
                   const std::string& code, bool requireCode);

// The terms of service: DATA/terms.txt with CR LF line ends, or a short text
// when it is missing.
std::string termsText(const std::string& dataDir);

}  // namespace storesim
