/*
 * Serves spoken text as WAV and generated cover art as PNG. Speech is either collected in full and
 * sent with correct sizes, or streamed block by block while it is being made, depending on a live
 * setting read at each request. Both handlers check their input before producing anything.
 */
#include "media_routes.h"

#include <memory>

#include "artwork.h"
#include "speech.h"
#include "squads.h"

namespace devserver {

namespace {

constexpr size_t kMaxSpeechChars = 8000;

// Percent-encodes every byte outside the unreserved set, so "Halo 3" becomes "Halo%203". Bytes are
// taken as unsigned so that the shift gives an index from 0 to 15.
std::string url_encode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void speech(Context& ctx, Call& call) {
    Fields f(call.body);
    std::string text = f.text("text", 1, kMaxSpeechChars);
    if (f.ok() && trim_text(text).empty())
        f.fail("text", "Nothing to say.");
    // Only one voice here, so the delivery style is checked but does not change the audio.
    f.text("delivery", 0, 200, false);
    if (f.reject(call.res))
        return;
    if (!ctx.live.tts_stream) {
        std::string wav, error;
        bool ok = synthesize_wav(
            text,
            [&](const std::string& block) {
                wav += block;
                return true;
            },
            error);
        // Anything shorter than the 44-byte WAV header cannot have its sizes filled in, so it is
        // reported as a failure.
        if (!ok || wav.size() < 44) {
            reply_detail(call.res, 503,
                         "Speech synthesis failed: " + (ok ? std::string("no audio") : error));
            return;
        }
        fix_wav_sizes(wav);
        call.res.status = 200;
        call.res.set_content(wav, "audio/wav");
        return;
    }
    // Streamed as it is made: the sizes in the header cannot be known yet.
    auto shared_text = std::make_shared<std::string>(text);
    call.res.set_chunked_content_provider(
        "audio/wav", [shared_text](size_t, httplib::DataSink& sink) {
            size_t sent = 0;
            std::string head;
            std::string error;
            bool ok = synthesize_wav(
                *shared_text,
                [&](const std::string& block) {
                    std::string data = block;
                    // Holds back output until the whole header is there, however the blocks are
                    // cut. Blocks of 20 and 30 bytes go out as one write of 50, and later blocks
                    // pass straight through.
                    if (sent < 44) {
                        head += data;
                        if (head.size() < 44)
                            return true;
                        // Offsets 4 and 40 hold the RIFF and data sizes; setting all their bits
                        // gives the largest value, a common sign for an unknown length.
                        for (size_t at : {size_t{4}, size_t{40}})
                            for (size_t i = 0; i < 4; ++i)
                                head[at + i] = static_cast<char>(0xFF);
                        data = head;
                    }
                    sent += data.size();
                    return sink.write(data.data(), data.size());
                },
                error);
            // Returning false makes the library drop the connection, so the client does not take a
            // truncated stream for a finished one.
            if (!ok)
                return false;
            sink.done();
            return true;
        });
}

void thumbnail(Context& ctx, Call& call) {
    std::string name = trim_text(call.query("game_name"));
    if (name.empty()) {
        reply_detail(call.res, 404, "No artwork for an empty game name.");
        return;
    }
    // The limit counts characters rather than bytes, so 200 accented letters are still accepted.
    if (utf8_length(name) > 200) {
        reply_detail(call.res, 422, "Game name is too long.");
        return;
    }
    // Encoding the name also keeps line breaks and other control characters out of the header
    // value.
    call.res.set_header("X-Artwork-Attribution-Url",
                        ctx.base_url + "/support.html?artwork=" + url_encode(name));
    call.res.set_header("Cache-Control", "max-age=86400");
    call.res.status = 200;
    call.res.set_content(cover_png(name), "image/png");
}

}  // namespace

void register_media_routes(Api& api) {
    Context& ctx = api.context();
    using F = Api::Flags;
    api.add("POST", "/tts/speech", F::kAuth | F::kJsonBody, [&ctx](Call& c) { speech(ctx, c); });
    api.add("GET", "/game-art/thumbnail", F::kAuth, [&ctx](Call& c) { thumbnail(ctx, c); });
}

}  // namespace devserver
