#pragma once
// The website paths: /version.json, the installer, /loadout-images/<id>.png and the help and
// getting-started pages.

#include "api.h"

namespace devserver {

void register_website_routes(Api& api);

}  // namespace devserver
