// Vosk's first-use download: which model the list names, the archive unpacked into the cache,
// and every archive that would write elsewhere (or is damaged) refused with nothing left behind.
#include "core/voice/vosk_model_download.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <map>

#include "core/services/digest.h"
#include "core/voice/voice_rules.h"
#include "core/voice/vosk_engine.h"
#include "temp_dir.h"

namespace corvale::voice {
namespace {

namespace fs = std::filesystem;

constexpr const char* MODEL = "vosk-model-small-en-us-0.15";

// A zip archive written the way zip tools do: local headers, data, central directory.
struct ZipEntry {
    std::string name;
    std::string content;
    bool deflate = true;
    bool symlink = false;
    long crc_delta = 0;  // a damaged checksum
};

void put(std::string& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string raw_deflate(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string zip(const std::vector<ZipEntry>& entries) {
    std::string out, central;
    for (const auto& e : entries) {
        const bool dir = !e.name.empty() && e.name.back() == '/';
        const std::string data = e.deflate && !dir ? raw_deflate(e.content) : e.content;
        const uint16_t method = e.deflate && !dir ? 8 : 0;
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(e.content.data()),
                                        static_cast<uInt>(e.content.size())) +
                                  static_cast<unsigned long>(e.crc_delta));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        put(out, 0, 2);
        put(out, method, 2);
        put(out, 0, 4);
        put(out, crc, 4);
        put(out, static_cast<uint32_t>(data.size()), 4);
        put(out, static_cast<uint32_t>(e.content.size()), 4);
        put(out, static_cast<uint32_t>(e.name.size()), 2);
        put(out, 0, 2);
        out += e.name;
        out += data;

        put(central, 0x02014b50, 4);
        put(central, (3u << 8) | 20u, 2);  // made on Unix
        put(central, 20, 2);
        put(central, 0, 2);
        put(central, method, 2);
        put(central, 0, 4);
        put(central, crc, 4);
        put(central, static_cast<uint32_t>(data.size()), 4);
        put(central, static_cast<uint32_t>(e.content.size()), 4);
        put(central, static_cast<uint32_t>(e.name.size()), 2);
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        const uint32_t mode = e.symlink ? 0120777 : (dir ? 040755 : 0100644);
        put(central, mode << 16, 4);
        put(central, offset, 4);
        central += e.name;
    }
    const uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out += central;
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, static_cast<uint32_t>(entries.size()), 2);
    put(out, static_cast<uint32_t>(entries.size()), 2);
    put(out, static_cast<uint32_t>(central.size()), 4);
    put(out, cd_offset, 4);
    put(out, 0, 2);
    return out;
}

std::vector<ZipEntry> model_entries() {
    const std::string m = MODEL;
    return {{m + "/", ""},
            {m + "/am/final.mdl", std::string(5000, 'a') + "acoustic"},
            {m + "/conf/model.conf", "--sample-frequency=16000\n", false},
            {m + "/README", "small English model\n"}};
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> everything_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    return out;
}

TEST(VoskModelList, TheSmallCurrentEnglishModel) {
    const std::string list = R"([
      {"lang":"de","type":"small","name":"vosk-model-small-de-0.15","obsolete":"false",
       "url":"https://host/de.zip"},
      {"lang":"en-us","type":"big","name":"vosk-model-en-us-0.22","obsolete":"false",
       "url":"https://host/big.zip"},
      {"lang":"en-us","type":"small","name":"vosk-model-small-en-us-0.3","obsolete":"true",
       "url":"https://host/old.zip"},
      {"lang":"en-us","type":"small","name":"../escape","obsolete":"false",
       "url":"https://host/x.zip"},
      {"lang":"en-us","type":"small","name":"vosk-model-small-en-us-plain","obsolete":"false",
       "url":"http://host/plain.zip"},
      {"lang":"en-us","type":"small","name":"vosk-model-small-en-us-0.15","obsolete":"false",
       "url":"https://host/small.zip","md5":"abc"}
    ])";
    const auto choice = choose_english_model(list);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->name, MODEL);
    EXPECT_EQ(choice->url, "https://host/small.zip");
    EXPECT_EQ(choice->md5, "abc");
    for (const char* bad : {"", "{}", "<html>busy</html>", "[1, \"x\", {\"lang\": 3}]"})
        EXPECT_EQ(choose_english_model(bad), std::nullopt) << bad;
}

TEST(VoskModelArchive, UnpacksIntoTheCacheAndReplacesAnIncompleteModel) {
    testing::TempDir cache;
    fs::create_directories(cache.path() / MODEL / "am");  // an earlier, incomplete attempt
    std::ofstream(cache.path() / MODEL / "stale") << "x";
    ASSERT_EQ(find_vosk_model(cache.path()), std::nullopt);

    unpack_model_archive(zip(model_entries()), MODEL, cache.path());

    EXPECT_EQ(find_vosk_model(cache.path()), cache.path() / MODEL);
    EXPECT_EQ(read(cache.path() / MODEL / "am" / "final.mdl"), std::string(5000, 'a') + "acoustic");
    EXPECT_EQ(read(cache.path() / MODEL / "conf" / "model.conf"), "--sample-frequency=16000\n");
    EXPECT_FALSE(fs::exists(cache.path() / MODEL / "stale"));
    EXPECT_EQ(everything_in(cache.path()).size(), 6u);  // folder, am/, conf/, three files
}

TEST(VoskModelArchive, UnsafeOrDamagedArchivesAreRefusedAndLeaveNothing) {
    const std::string m = MODEL;
    struct Case {
        const char* name;
        std::string archive;
        const char* why;
    };
    const auto with = [&](ZipEntry extra) {
        auto entries = model_entries();
        entries.push_back(std::move(extra));
        return zip(entries);
    };
    std::string truncated = zip(model_entries());
    truncated.erase(truncated.size() / 2, 200);
    const std::vector<Case> cases = {
        {"parent entry", with({m + "/../../escaped.txt", "out"}), "climbs out"},
        {"parent at the top", with({"../escaped.txt", "out"}), "outside"},
        {"absolute path", with({"/tmp/corvale-escaped.txt", "out"}), "not a relative path"},
        {"drive letter", with({"C:/escaped.txt", "out"}), "not a relative path"},
        {"backslashes", with({m + "\\..\\escaped.txt", "out"}), "not a relative path"},
        {"another folder", with({"other/file", "out"}), "outside"},
        {"link", with({m + "/am/link", "/etc/passwd", false, true}), "is a link"},
        {"bad checksum", with({m + "/extra", "data", true, false, 1}), "checksum"},
        {"not a zip", std::string(4096, 'x'), "not a zip"},
        {"empty", "", "not a zip"},
        {"truncated", truncated, "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir root;
        const fs::path cache = root.path() / "cache";
        try {
            unpack_model_archive(c.archive, MODEL, cache);
            ADD_FAILURE() << "unpacked";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("Vosk model archive refused: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.why), std::string::npos) << what;
        }
        for (const auto& left : everything_in(root.path()))
            EXPECT_EQ(left, cache);  // at most the (empty) cache folder itself
        EXPECT_FALSE(fs::exists("/tmp/corvale-escaped.txt"));
    }
}

struct FakeHost {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    ModelFetch fetch() {
        return [this](const std::string& url, size_t max_bytes) {
            asked.push_back(url);
            const auto it = files.find(url);
            if (it == files.end())
                throw std::runtime_error("Could not resolve host: alphacephei.com");
            if (it->second.size() > max_bytes)
                throw std::runtime_error("Maximum file size exceeded");
            return it->second;
        };
    }
};

std::string list_naming(const std::string& url, const std::string& md5) {
    return R"([{"lang":"en-us","type":"small","obsolete":"false","name":")" + std::string(MODEL) +
           R"(","url":")" + url + R"(","md5":")" + md5 + "\"}]";
}

TEST(VoskModelDownload, ListThenArchiveWithItsDigest) {
    testing::TempDir cache;
    FakeHost host;
    const std::string archive = zip(model_entries());
    host.files["https://models/list.json"] = list_naming("https://models/m.zip", md5_hex(archive));
    host.files["https://models/m.zip"] = archive;
    EXPECT_EQ(download_english_model(cache.path(), host.fetch(), "https://models/list.json"),
              cache.path() / MODEL);
    EXPECT_EQ(host.asked,
              (std::vector<std::string>{"https://models/list.json", "https://models/m.zip"}));
    EXPECT_EQ(find_vosk_model(cache.path()), cache.path() / MODEL);
}

TEST(VoskModelDownload, FailuresAndTheTextThePlayerSees) {
    const std::string archive = zip(model_entries());
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string shown;
    };
    const std::string list_url = "https://models/list.json";
    const std::vector<Case> cases = {
        {"offline", {}, ERROR_INTERNET},
        {"archive unreachable",
         {{list_url, list_naming("https://models/m.zip", "")}},
         ERROR_INTERNET},
        {"list without the model", {{list_url, "[]"}}, ERROR_INTERNET},
        {"wrong digest",
         {{list_url, list_naming("https://models/m.zip", std::string(32, '0'))},
          {"https://models/m.zip", archive}},
         std::string(ERROR_START_PREFIX) +
             "Vosk model archive refused: its MD5 is not the listed one"},
        {"archive of 100 MB of nothing",
         {{list_url, list_naming("https://models/m.zip", "")},
          {"https://models/m.zip", std::string(100u * 1024 * 1024, '\0')}},
         std::string(ERROR_START_PREFIX) + "Vosk model archive refused: it is not a zip archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir cache;
        FakeHost host;
        host.files = c.files;
        try {
            download_english_model(cache.path(), host.fetch(), list_url);
            ADD_FAILURE() << "downloaded";
        } catch (const std::exception& e) {
            EXPECT_EQ(voice_error_text(VoiceFailure::Other, e.what()), c.shown);
        }
        EXPECT_TRUE(everything_in(cache.path()).empty());
    }
}

}  // namespace
}  // namespace corvale::voice
