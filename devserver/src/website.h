#pragma once
// The website paths: /version.json, the installer, /loadout-images/<id>.png and the help and
// getting-started pages.

#include "api.h"

namespace devserver {

void register_website_routes(Api& api);

// The Base64 Ed25519 public key whose secret key signs the generated /version.json; the pair is
// made on first use and kept in the data folder (update_signing_key, owner-only). Empty when it
// cannot be made.
std::string update_public_key_base64(Context& ctx);

}  // namespace devserver
