/*
 * Runs PocketSphinx behind the Recognizer and RecognitionEngine interfaces. make_sphinx_engine
 * checks the model and opens the libraries, and the engine then builds decoders either for free
 * speech or for a list of wake phrases. Both kinds are wrapped in SphinxRecognizer, which cuts the
 * audio into utterances by the decoder's own speech detection. Library calls go through function
 * tables filled at run time, and each decoder carries a pointer to its table so that it can be
 * freed.
 */
#include "core/voice/sphinx_engine.h"

#include <pocketsphinx.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/voice/voice_rules.h"
#include "platform/lazy_library.h"

namespace corvale::voice {

namespace fs = std::filesystem;

namespace {

constexpr int SPHINX_RATE = 16000;
// How the dictionary says the assistant's name, in both spellings.
const std::map<std::string, std::string> NAME_PRONUNCIATIONS = {
    {"ondrel", "AA N D R AH L"},
    {"andrel", "AE N D R AH L"},
};
constexpr const char* KEYPHRASE_THRESHOLD = "1e-20";

fs::path hmm_dir(const fs::path& model) {
    return model / "en-us";
}
fs::path lm_file(const fs::path& model) {
    return model / "en-us.lm.bin";
}
fs::path dict_file(const fs::path& model) {
    return model / "cmudict-en-us.dict";
}

// Pronunciations of `words` from the big dictionary (first variant), with the name's own.
std::map<std::string, std::string> pronunciations(const fs::path& dict,
                                                  const std::set<std::string>& words) {
    // The name's entries go in first, and a word already present is not replaced, so they win over
    // the dictionary's.
    std::map<std::string, std::string> out;
    for (const auto& [word, phones] : NAME_PRONUNCIATIONS) {
        if (words.count(word))
            out[word] = phones;
    }
    std::ifstream in(dict);
    std::string line;
    // Stops reading once every word is found; a word the dictionary lacks costs a read to the end
    // and is simply missing from the result.
    while (std::getline(in, line) && out.size() < words.size()) {
        // The first space splits word from phones: "hey HH EY" gives "hey" and "HH EY". A numbered
        // variant such as "hey(2)" is a different text and matches no plain word.
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string word = line.substr(0, space);
        if (words.count(word) && !out.count(word))
            out[word] = line.substr(space + 1);
    }
    return out;
}

// PocketSphinx's functions and the two of sphinxbase it needs, opened when recognition first
// starts: linked, they would map sphinxbase's BLAS, LAPACK and Fortran runtime into every run.
struct PsFunctions {
    decltype(&ps_args) args;
    decltype(&ps_init) init;
    decltype(&ps_free) free;
    decltype(&ps_add_word) add_word;
    decltype(&ps_start_utt) start_utt;
    decltype(&ps_end_utt) end_utt;
    decltype(&ps_process_raw) process_raw;
    decltype(&ps_get_in_speech) get_in_speech;
    decltype(&ps_get_hyp) get_hyp;
};

void bind_pocketsphinx(PsFunctions& f, platform::SymbolBinder& bind) {
    bind(f.args, "ps_args");
    bind(f.init, "ps_init");
    bind(f.free, "ps_free");
    bind(f.add_word, "ps_add_word");
    bind(f.start_utt, "ps_start_utt");
    bind(f.end_utt, "ps_end_utt");
    bind(f.process_raw, "ps_process_raw");
    bind(f.get_in_speech, "ps_get_in_speech");
    bind(f.get_hyp, "ps_get_hyp");
}

struct CmdLnFunctions {
    decltype(&cmd_ln_parse_r) parse_r;
    decltype(&cmd_ln_free_r) free_r;
};

void bind_sphinxbase(CmdLnFunctions& f, platform::SymbolBinder& bind) {
    bind(f.parse_r, "cmd_ln_parse_r");
    bind(f.free_r, "cmd_ln_free_r");
}

platform::LazyLibrary<CmdLnFunctions> sphinxbase_library("libsphinxbase.so.3", bind_sphinxbase);
platform::LazyLibrary<PsFunctions> pocketsphinx_library("libpocketsphinx.so.3", bind_pocketsphinx);

struct SphinxFunctions {
    const PsFunctions& ps;
    const CmdLnFunctions& cmd_ln;
};

// Throws MissingComponent when either library or one of its functions is not there.
SphinxFunctions sphinx_functions() {
    // get() gives null when the library cannot be used; the library's own error text then becomes
    // the exception's message.
    const CmdLnFunctions* cmd_ln = sphinxbase_library.get();
    if (!cmd_ln)
        throw MissingComponent(sphinxbase_library.error());
    const PsFunctions* ps = pocketsphinx_library.get();
    if (!ps)
        throw MissingComponent(pocketsphinx_library.error());
    return {*ps, *cmd_ln};
}

// Holds the table because ps_free is reachable only through it.
struct DecoderDeleter {
    const PsFunctions* api;
    void operator()(ps_decoder_t* ps) const { api->free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

// Keeps one utterance open in the decoder from construction to destruction: each end_utt, except
// the destructor's, is followed by a start_utt, so accept can feed audio at any time.
class SphinxRecognizer : public Recognizer {
  public:
    explicit SphinxRecognizer(Decoder decoder, bool report_partials)
        : api_(*decoder.get_deleter().api),
          ps_(std::move(decoder)),
          report_partials_(report_partials) {
        api_.start_utt(ps_.get());
    }
    // Runs before ps_ is destroyed, so the decoder is still there to be ended.
    ~SphinxRecognizer() override { api_.end_utt(ps_.get()); }

    bool accept(const int16_t* samples, size_t count) override {
        api_.process_raw(ps_.get(), samples, count, FALSE, FALSE);
        // The state after the block decides. Blocks of silence, speech, speech, silence return
        // false, false, false, true; the leading silence ends nothing because in_utterance_ is not
        // yet set.
        const bool in_speech = api_.get_in_speech(ps_.get()) != 0;
        if (in_speech) {
            in_utterance_ = true;
            return false;
        }
        if (!in_utterance_)
            return false;
        end_utterance();
        return true;
    }

    std::string result() override {
        std::string out = std::move(last_);
        last_.clear();
        // Drops the joined text as well, so final_result does not repeat what was handed out here.
        heard_.clear();
        return out;
    }

    std::string partial() override {
        if (!report_partials_)
            return "";
        const char* hyp = api_.get_hyp(ps_.get(), nullptr);
        return hyp ? hyp : "";
    }

    std::string final_result() override {
        // Closes speech still in progress, so that words without a trailing silence are included.
        // With "open" already ended and "mail" still open, this returns "open mail".
        if (in_utterance_)
            end_utterance();
        std::string out = std::move(heard_);
        heard_.clear();
        last_.clear();
        return out;
    }

    void reset() override {
        // Ends the running utterance without reading its hypothesis, which discards what was said
        // so far while keeping the loaded model.
        api_.end_utt(ps_.get());
        api_.start_utt(ps_.get());
        in_utterance_ = false;
        last_.clear();
        heard_.clear();
    }

  private:
    void end_utterance() {
        api_.end_utt(ps_.get());
        const char* hyp = api_.get_hyp(ps_.get(), nullptr);
        // Copied before start_utt, since the hypothesis text belongs to the decoder and a new
        // utterance replaces it. An utterance without words leaves last_ empty and adds nothing to
        // heard_, yet accept still returns true for it.
        last_ = hyp ? hyp : "";
        if (!last_.empty())
            heard_ += (heard_.empty() ? "" : " ") + last_;
        api_.start_utt(ps_.get());
        in_utterance_ = false;
    }

    const PsFunctions& api_;
    Decoder ps_;
    bool report_partials_;
    bool in_utterance_ = false;
    std::string last_;
    std::string heard_;
};

class SphinxEngine : public RecognitionEngine {
  public:
    SphinxEngine(SphinxFunctions api, fs::path model) : api_(api), model_(std::move(model)) {}
    ~SphinxEngine() override {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!scratch_.empty())
            fs::remove_all(scratch_, ec);
    }

    std::string name() const override { return "PocketSphinx"; }
    int preferred_rate() const override { return SPHINX_RATE; }

    // The rate argument is ignored: init fixes the decoder at SPHINX_RATE, so callers must deliver
    // audio at preferred_rate().
    std::unique_ptr<Recognizer> free_recognizer(int) override {
        Decoder ps = init({"-hmm", hmm_dir(model_).string(), "-lm", lm_file(model_).string(),
                           "-dict", dict_file(model_).string()});
        for (const auto& [word, phones] : NAME_PRONUNCIATIONS) {
            // Added after init because the names go on top of the loaded dictionary; TRUE makes
            // the active search take up each word at once.
            api_.ps.add_word(ps.get(), word.c_str(), phones.c_str(), TRUE);
        }
        return std::make_unique<SphinxRecognizer>(std::move(ps), true);
    }

    std::unique_ptr<Recognizer> wake_recognizer(int,
                                                const std::vector<std::string>& aliases) override {
        // A small dictionary and keyphrase list of the aliases only: nothing else is heard.
        std::set<std::string> words;
        std::vector<std::string> phrases;
        for (const auto& alias : aliases) {
            const auto alias_words = split_words(alias);
            if (alias_words.empty())
                continue;
            std::string phrase;
            for (const auto& w : alias_words) {
                words.insert(w);
                // Rejoined with single spaces, so splitting the phrase again below gives the same
                // words that were looked up.
                phrase += (phrase.empty() ? "" : " ") + w;
            }
            phrases.push_back(phrase);
        }
        const auto known = pronunciations(dict_file(model_), words);
        std::ostringstream dict, kws;
        for (const auto& [word, phones] : known)
            dict << word << ' ' << phones << '\n';
        for (const auto& phrase : phrases) {
            bool all_known = true;
            for (const auto& w : split_words(phrase))
                all_known = all_known && known.count(w);
            // One unknown word drops only its own phrase. A kept phrase of "hey" and "ondrel"
            // becomes the line "hey ondrel /1e-20/".
            if (all_known)
                kws << phrase << " /" << KEYPHRASE_THRESHOLD << "/\n";
        }
        // Reached when no alias had any words, or when each phrase held a word without a
        // pronunciation.
        if (kws.str().empty())
            throw std::runtime_error("the wake phrase has no pronunciation");
        const fs::path dir = scratch_dir();
        write_file(dir / "wake.dict", dict.str());
        write_file(dir / "wake.kws", kws.str());
        Decoder ps = init({"-hmm", hmm_dir(model_).string(), "-dict", (dir / "wake.dict").string(),
                           "-kws", (dir / "wake.kws").string()});
        // Keyphrase hits come mid-utterance; they count once the utterance has ended, so a
        // question said in the same breath stays with the wake phrase.
        return std::make_unique<SphinxRecognizer>(std::move(ps), false);
    }

  private:
    static void write_file(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
    }

    fs::path scratch_dir() {
        if (scratch_.empty()) {
            // A fresh folder of our own (mode 0700), never one someone else made in /tmp first.
            std::string name = (fs::temp_directory_path() / "corvale-wake-XXXXXX").string();
            // mkdtemp replaces the six X's inside `name` itself, so the real path is known only
            // after the call. scratch_ is set after success, and a failed attempt is therefore
            // retried next time.
            if (!::mkdtemp(name.data()))
                throw std::runtime_error("cannot make a folder for the wake phrase files");
            scratch_ = name;
        }
        // The folder is made once per engine; a later wake recogniser overwrites the two files in
        // it.
        return scratch_;
    }

    Decoder init(std::vector<std::string> args) {
        // An utterance ends after 0.25 s of silence (the default waits 0.5 s), so a question
        // reaches the player sooner; pauses inside a sentence are shorter than that.
        args.insert(args.end(), {"-samprate", std::to_string(SPHINX_RATE), "-logfn", "/dev/null",
                                 "-vad_postspeech", "25"});
        // The pointers lead into the strings of `args`, so they are taken only after the last
        // insertion, which could move the strings. `args` must also stay unchanged until parsing
        // is done.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        cmd_ln_t* config = api_.cmd_ln.parse_r(nullptr, api_.ps.args(),
                                               static_cast<int>(argv.size()), argv.data(), TRUE);
        if (!config)
            throw std::runtime_error("PocketSphinx rejected its configuration");
        ps_decoder_t* ps = api_.ps.init(config);
        // Gives up this function's reference on success and failure alike; a working decoder keeps
        // its own.
        api_.cmd_ln.free_r(config);
        if (!ps)
            throw std::runtime_error("PocketSphinx could not load its English model");
        // The address is that of the library's table, not of a member of this engine, so the
        // deleter does not point into the engine.
        return Decoder(ps, DecoderDeleter{&api_.ps});
    }

    SphinxFunctions api_;
    fs::path model_;
    fs::path scratch_;
};

}  // namespace

std::optional<fs::path> find_sphinx_model() {
    // The model folder and the acoustic model inside it share a name, so hmm_dir gives
    // /usr/share/pocketsphinx/model/en-us/en-us. With an error_code, a path that cannot be read
    // counts as absent instead of throwing.
    for (const fs::path& dir : {fs::path("/usr/share/pocketsphinx/model/en-us")}) {
        std::error_code ec;
        if (fs::is_directory(hmm_dir(dir), ec) && fs::is_regular_file(lm_file(dir), ec) &&
            fs::is_regular_file(dict_file(dir), ec)) {
            return dir;
        }
    }
    return std::nullopt;
}

std::unique_ptr<RecognitionEngine> make_sphinx_engine(const fs::path& model_dir) {
    std::error_code ec;
    // Looks for mdef inside the acoustic folder, which is stricter than find_sphinx_model's test
    // for the folder alone. All this comes before sphinx_functions, so an incomplete model is
    // reported without opening a library.
    if (!fs::is_regular_file(hmm_dir(model_dir) / "mdef", ec) ||
        !fs::is_regular_file(lm_file(model_dir), ec) ||
        !fs::is_regular_file(dict_file(model_dir), ec)) {
        throw MissingComponent("PocketSphinx model is incomplete: " + model_dir.string());
    }
    return std::make_unique<SphinxEngine>(sphinx_functions(), model_dir);
}

}  // namespace corvale::voice
