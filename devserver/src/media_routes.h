#pragma once
// /tts/speech (espeak-ng) and /game-art/thumbnail (generated covers).

#include "api.h"

namespace devserver {

void register_media_routes(Api& api);

}  // namespace devserver
