// Website paths, generated artwork and speech.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "server_test_base.h"

namespace devserver_test {
namespace {

class WebsiteMediaTest : public ServerTest {};

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. Each byte goes through uint8_t because
// char may be signed, and 0xFF would otherwise spread ones over the higher bits. The top byte is
// widened before its shift since it might not fit in an int. The caller must make sure that at + 3
// lies inside the string.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Compares only the eight signature bytes at the start; the image itself is not decoded.
bool is_png(const std::string& body) {
    return body.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

TEST_F(WebsiteMediaTest, VersionManifestAndInstaller) {
    auto bare = server().get("/version.json").json();
    EXPECT_FALSE(bare["version"].get<std::string>().empty());
    EXPECT_FALSE(bare.contains("sha256")) << "no installer published yet";
    EXPECT_EQ(server().get("/downloads/CorvaleSetup.exe").status, 404);

    auto installer = server().data_dir() / "website" / "downloads" / "CorvaleSetup.exe";
    std::string content(300000, 'z');
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server is asked to read it.
    std::ofstream(installer, std::ios::binary) << content;
    auto manifest = server().get("/version.json?t=123").json();
    // sha256 of 300000 'z' bytes, as `sha256sum` prints it.
    EXPECT_EQ(manifest["sha256"].get<std::string>().size(), 64u);
    auto download =
        server().get("/downloads/CorvaleSetup.exe?sha256=" + manifest["sha256"].get<std::string>());
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, content);
    EXPECT_EQ(download.headers["content-length"], "300000");

    // A version.json placed in the website directory takes the place of the generated manifest.
    std::ofstream(server().data_dir() / "website" / "version.json")
        << R"({"version": "9.9.9", "sha256": "ABC"})";
    EXPECT_EQ(server().get("/version.json").json()["version"], "9.9.9");
    // Left behind, these files would break the "no installer published yet" checks if the test ran
    // again on the same data directory.
    std::filesystem::remove(server().data_dir() / "website" / "version.json");
    std::filesystem::remove(installer);
}

TEST_F(WebsiteMediaTest, LoadoutTemplatesAndHelpPages) {
    for (const char* id : {"character_warrior", "assault_rifle", "spear_polearm"}) {
        auto r = server().get(std::string("/loadout-images/") + id + ".png");
        EXPECT_EQ(r.status, 200) << id;
        EXPECT_TRUE(is_png(r.body)) << id;
        EXPECT_EQ(r.headers["content-type"], "image/png");
    }
    // A well-formed but unknown name gives 404, while the names below are refused as malformed
    // with 400. Decoded, they contain "../" steps, a space, or nothing before the extension.
    EXPECT_EQ(server().get("/loadout-images/no_such_thing.png").status, 404);
    for (const char* bad : {"/loadout-images/..%2F..%2Fdevserver.sqlite3.png",
                            "/loadout-images/a%20b.png", "/loadout-images/.png"}) {
        auto r = server().get(bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_TRUE(r.json()["detail"].is_string()) << bad;
    }
    auto help = server().get("/support.html");
    EXPECT_EQ(help.status, 200);
    EXPECT_NE(help.headers["content-type"].find("text/html"), std::string::npos);
    EXPECT_EQ(server().get("/get-started.html").status, 200);
}

TEST_F(WebsiteMediaTest, ThumbnailIsAPngWithAttribution) {
    std::string token = account("art");
    auto r = server().get("/game-art/thumbnail?game_name=Elden%20Ring", token);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(is_png(r.body));
    EXPECT_FALSE(r.headers["x-artwork-attribution-url"].empty());
    // The picture depends on the name: the same name gives identical bytes, and another name gives
    // different ones.
    EXPECT_EQ(server().get("/game-art/thumbnail?game_name=Elden%20Ring", token).body, r.body)
        << "stable per name";
    EXPECT_NE(server().get("/game-art/thumbnail?game_name=Hades", token).body, r.body);
    // %20 decodes to a single space, so a blank name counts as not found.
    EXPECT_EQ(server().get("/game-art/thumbnail?game_name=%20", token).status, 404);
    EXPECT_EQ(server().get("/game-art/thumbnail?game_name=Hades").status, 401);
}

TEST_F(WebsiteMediaTest, SpeechIsARealWavWithCorrectSizes) {
    std::string token = account("tts");
    auto r =
        call("POST", "/tts/speech", {{"text", "Hello there, squad."}, {"delivery", "calm"}}, token);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_GT(r.body.size(), 1000u);
    EXPECT_EQ(r.body.substr(0, 4), "RIFF");
    EXPECT_EQ(r.body.substr(8, 4), "WAVE");
    // The size at offset 4 leaves out the first 8 bytes, and the one at offset 40 leaves out the
    // whole 44-byte header. A body of 2044 bytes must hold 2036 and 2000.
    EXPECT_EQ(le32(r.body, 4), r.body.size() - 8);
    EXPECT_EQ(r.body.substr(36, 4), "data");
    EXPECT_EQ(le32(r.body, 40), r.body.size() - 44);
    EXPECT_EQ(call("POST", "/tts/speech", {{"text", ""}}, token).status, 422);
    EXPECT_EQ(call("POST", "/tts/speech", {{"text", std::string(8001, 'a')}}, token).status, 422);
    // Text that looks like options is still just text.
    EXPECT_EQ(call("POST", "/tts/speech", {{"text", "--help; rm -rf / $(id)"}}, token).status, 200);
}

TEST_F(WebsiteMediaTest, StreamedSpeechCarriesPlaceholderSizes) {
    std::string token = account("stream");
    // With streaming on, the header leaves before the length of the speech is known, so both size
    // fields carry 0xFFFFFFFF and the reply is chunked.
    ASSERT_TRUE(server().configure({{"tts_stream", true}}));
    auto r = call("POST", "/tts/speech", {{"text", "Streaming speech."}}, token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["transfer-encoding"], "chunked");
    // Must be an ASSERT: the reads at offsets 4 and 40 below need the full header to be there.
    ASSERT_GT(r.body.size(), 44u);
    EXPECT_EQ(le32(r.body, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(r.body, 40), 0xFFFFFFFFu);
}

TEST_F(WebsiteMediaTest, CodexTopicsComeFromTheRosterFile) {
    std::string token = account("topics");
    // The game name is sent in lower case with encoded spaces and still finds its roster.
    auto r =
        server().get("/ai/codex/topics?game_name=rainbow%20six%20siege&topic=operators", token);
    ASSERT_EQ(r.status, 200);
    auto doc = r.json();
    EXPECT_FALSE(doc["source"].get<std::string>().empty());
    // Stops the test here if the list is empty, because items[0] is read next.
    ASSERT_FALSE(doc["items"].empty());
    EXPECT_TRUE(doc["items"][0]["title"].is_string());
    EXPECT_TRUE(doc["items"][0]["side"].is_string());
    auto unknown = server().get("/ai/codex/topics?game_name=Tetris&topic=operators", token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.json()["detail"].is_string());
}

}  // namespace
}  // namespace devserver_test
