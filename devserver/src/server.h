#pragma once
// Builds the HTTP(S) server with every route and runs it until a stop signal.

#include "options.h"

namespace devserver {

int run_server(const Options& options);

}  // namespace devserver
