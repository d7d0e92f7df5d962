/*
 * Loads libvosk at run time and wraps its C functions as a recognition engine and its recognisers.
 * make_vosk_engine fills a table of function pointers and loads the model; the engine then creates
 * recognisers that share the table. That shared ownership keeps the library mapped until the last
 * engine or recogniser is gone. Recognisers pass samples in and unpack Vosk's JSON replies into
 * plain text. The remaining functions find the library and a usable model on disk.
 */
#include "core/voice/vosk_engine.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/app/json_parse.h"
#include "platform/shared_library.h"

namespace corvale::voice {

namespace fs = std::filesystem;

namespace {

// The C functions by their Vosk signatures, with models and recognisers as opaque pointers. A
// signature that differs from the library's would still compile, because bind casts whatever
// address it finds.
struct VoskApi {
    void* library = nullptr;
    void (*set_log_level)(int) = nullptr;
    void* (*model_new)(const char*) = nullptr;
    void (*model_free)(void*) = nullptr;
    void* (*recognizer_new)(void*, float) = nullptr;
    void* (*recognizer_new_grm)(void*, float, const char*) = nullptr;
    int (*accept_waveform_s)(void*, const short*, int) = nullptr;
    const char* (*result)(void*) = nullptr;
    const char* (*partial_result)(void*) = nullptr;
    const char* (*final_result)(void*) = nullptr;
    void (*reset)(void*) = nullptr;
    void (*recognizer_free)(void*) = nullptr;
};

// F is deduced from the slot, so each symbol is cast to the type declared in VoskApi. A missing
// symbol throws here, at load time, rather than crashing at the first call through a null pointer.
template <typename F>
void bind(VoskApi& api, F& slot, const char* name) {
    slot = reinterpret_cast<F>(platform::shared_library_symbol(api.library, name));
    if (!slot)
        throw MissingComponent(std::string("libvosk lacks ") + name);
}

// Reads one string field of a Vosk reply, such as {"text": "what time is it"}. A null reply, a
// non-object, a missing key or a non-string value gives "". The text is copied out because Vosk
// owns the reply buffer and reuses it on later calls.
std::string member(const char* json_text, const char* key) {
    if (!json_text)
        return "";
    const auto doc = parse_json<nlohmann::json>(json_text);
    // The key must be known to exist before doc[key], since indexing a const JSON object with a
    // missing key is undefined.
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string())
        return "";
    return doc[key].get<std::string>();
}

// Owns one Vosk recogniser handle and frees it on destruction. The destructor body runs before
// api_ is released, so the library is still loaded when recognizer_free is called.
class VoskRecognizer : public Recognizer {
  public:
    VoskRecognizer(std::shared_ptr<VoskApi> api, void* recognizer)
        : api_(std::move(api)), rec_(recognizer) {}
    ~VoskRecognizer() override { api_->recognizer_free(rec_); }

    bool accept(const int16_t* samples, size_t count) override {
        // Vosk returns 1 when an utterance has ended, 0 while it goes on and -1 on an error, so an
        // error reads as "not ended". The count is in samples, not bytes.
        return api_->accept_waveform_s(rec_, samples, static_cast<int>(count)) == 1;
    }
    std::string result() override { return member(api_->result(rec_), "text"); }
    std::string partial() override { return member(api_->partial_result(rec_), "partial"); }
    std::string final_result() override { return member(api_->final_result(rec_), "text"); }
    void reset() override { api_->reset(rec_); }

  private:
    std::shared_ptr<VoskApi> api_;
    void* rec_;
};

// Owns the model handle and frees it through the table before its own share of the table goes
// away.
class VoskEngine : public RecognitionEngine {
  public:
    VoskEngine(std::shared_ptr<VoskApi> api, void* model) : api_(std::move(api)), model_(model) {}
    ~VoskEngine() override { api_->model_free(model_); }

    std::string name() const override { return "Vosk"; }
    int preferred_rate() const override { return 0; }

    std::unique_ptr<Recognizer> free_recognizer(int rate) override {
        void* rec = api_->recognizer_new(model_, static_cast<float>(rate));
        if (!rec)
            throw std::runtime_error("Vosk could not create a recogniser");
        return std::make_unique<VoskRecognizer>(api_, rec);
    }

    std::unique_ptr<Recognizer> wake_recognizer(int rate,
                                                const std::vector<std::string>& aliases) override {
        // The grammar is a JSON array of allowed phrases, for example ["hey ondrel","hey
        // andrel","[unk]"]. Building it as JSON escapes quotes or backslashes in an alias.
        nlohmann::json grammar = nlohmann::json::array();
        for (const auto& alias : aliases)
            grammar.push_back(alias);
        // "[unk]" gives other speech something to match; without it the recogniser would have to
        // force every sound into one of the aliases.
        grammar.push_back("[unk]");
        // The string made by dump() lives until the end of this statement, so the pointer is valid
        // for the whole call.
        void* rec =
            api_->recognizer_new_grm(model_, static_cast<float>(rate), grammar.dump().c_str());
        if (!rec)
            throw std::runtime_error("Vosk could not create the wake recogniser");
        return std::make_unique<VoskRecognizer>(api_, rec);
    }

  private:
    std::shared_ptr<VoskApi> api_;
    void* model_;
};

// Tells a finished model folder from a partial one. The error_code overloads turn an unreadable
// path into false instead of an exception.
bool complete_model(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "am" / "final.mdl", ec) && fs::is_directory(dir / "conf", ec);
}

}  // namespace

// Lists paths in order of preference without checking that they exist. An unset or empty variable
// adds nothing.
std::vector<fs::path> vosk_library_candidates(const fs::path& exe_dir) {
#ifdef _WIN32
    const char* file = "libvosk.dll";
#else
    const char* file = "libvosk.so";
#endif
    std::vector<fs::path> out;
    if (const char* env = std::getenv("CORVALE_VOSK_LIBRARY"); env && *env)
        out.emplace_back(env);
    if (!exe_dir.empty())
        out.push_back(exe_dir / "vosk" / file);
#ifndef _WIN32
    out.push_back(fs::path("/usr/local/lib/corvale-vosk") / file);
#endif
    return out;
}

fs::path vosk_cache_dir() {
#ifdef _WIN32
    const char* home = std::getenv("USERPROFILE");
#else
    const char* home = std::getenv("HOME");
#endif
    // Without a home variable the cache path becomes relative to the working directory.
    return fs::path(home ? home : ".") / ".cache" / "vosk";
}

std::optional<fs::path> find_vosk_model(const fs::path& cache) {
    std::error_code ec;
    std::vector<fs::path> found;
    // A missing or unreadable cache sets ec and the loop doesn't run, so the result is "no model"
    // rather than an exception. The prefixes also pass over the ".unpacking-" folders that
    // unpack_model_archive uses while it works.
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool english = name.rfind("vosk-model-small-en-us-", 0) == 0 ||
                             name.rfind("vosk-model-en-us-", 0) == 0;
        if (english && complete_model(it->path()))
            found.push_back(it->path());
    }
    if (found.empty())
        return std::nullopt;
    // Picks the last path in sort order. "vosk-model-small-en-us-" sorts after
    // "vosk-model-en-us-", so a small model wins when both kinds are present.
    std::sort(found.begin(), found.end());
    return found.back();
}

std::unique_ptr<RecognitionEngine> make_vosk_engine(const fs::path& library,
                                                    const fs::path& model) {
    // The deleter unloads the library when the last owner lets go, including when a later step of
    // this function throws.
    auto api = std::shared_ptr<VoskApi>(new VoskApi, [](VoskApi* a) {
        platform::unload_shared_library(a->library);
        delete a;
    });
    std::string error;
    api->library = platform::load_shared_library(library, &error);
    if (!api->library)
        throw MissingComponent("libvosk: " + error);
    bind(*api, api->set_log_level, "vosk_set_log_level");
    bind(*api, api->model_new, "vosk_model_new");
    bind(*api, api->model_free, "vosk_model_free");
    bind(*api, api->recognizer_new, "vosk_recognizer_new");
    bind(*api, api->recognizer_new_grm, "vosk_recognizer_new_grm");
    bind(*api, api->accept_waveform_s, "vosk_recognizer_accept_waveform_s");
    bind(*api, api->result, "vosk_recognizer_result");
    bind(*api, api->partial_result, "vosk_recognizer_partial_result");
    bind(*api, api->final_result, "vosk_recognizer_final_result");
    bind(*api, api->reset, "vosk_recognizer_reset");
    bind(*api, api->recognizer_free, "vosk_recognizer_free");
    // A negative level silences Vosk's informational log. It is set before the model loads because
    // loading logs a lot.
    api->set_log_level(-1);
    // Vosk reports a failed load as a null handle. That throws a plain runtime_error, so callers
    // can tell a bad model from a missing library.
    void* handle = api->model_new(model.string().c_str());
    if (!handle)
        throw std::runtime_error("Vosk could not load the model in " + model.string());
    return std::make_unique<VoskEngine>(api, handle);
}

}  // namespace corvale::voice
