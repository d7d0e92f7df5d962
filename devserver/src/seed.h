#pragma once
// Files the data folder needs on first start, and the optional demo account.

#include "accounts.h"
#include "squads.h"

namespace devserver {

void write_seed_files(const Context& ctx);
// demo@corvale.local / corvale-demo with a squad and a note; does nothing when it exists.
void seed_demo_account(Context& ctx, Accounts& accounts, Squads& squads);

extern const char* const kDemoEmail;
extern const char* const kDemoPassword;

}  // namespace devserver
