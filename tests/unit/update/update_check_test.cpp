// The manifest check and the installer download against a private development website.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "core/services/digest.h"
#include "core/update/installer_download.h"
#include "core/update/update_check.h"
#include "update_site_suite.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;

// Each test starts a private site, puts a manifest on it with publish() or serve_manifest(), and
// judges check() by its result and its exact log text. server_ and publish() come from the suite;
// the download tests further down derive from this class and add the installer request.
class UpdateSiteTest : public testing::UpdateSiteSuite {
  protected:
    void SetUp() override {
        UpdateSiteSuite::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed suite set-up would
        // still return here. Without this test the next line would use a server that may not have
        // started.
        if (HasFatalFailure())
            return;
        // Requests made while setting up must not count, because tests assert exact numbers of
        // logged requests.
        ASSERT_TRUE(server_->clear_request_log());
    }

    // Leaves public_key unset, which is how a development build looks to the check. Tests that
    // want a release build set the key on the returned copy.
    UpdateCheckOptions options() const {
        UpdateCheckOptions o;
        o.website_url = server_->base_url();
        o.installed_version = "3.13.174";
        // A fixed clock makes the "t" query parameter predictable, so a test can compare it with a
        // literal.
        o.now_seconds = [] { return 1767225600LL; };
        return o;
    }

    // Serves this manifest as it is.
    void serve_manifest(const std::string& text) {
        // Overwrites version.json directly rather than through publish(), so the body can lack a
        // signature or contradict it.
        const fs::path site = server_->data_dir() / "website";
        fs::create_directories(site);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a request can read the file.
        std::ofstream(site / "version.json", std::ios::binary) << text;
    }
    // Asks the running server for the key that belongs to its signatures, so no key has to be kept
    // in step with the tests.
    std::string public_key() {
        return server_->get("/__test__/update-public-key").json()["public_key"];
    }

    // Runs the check with its log captured.
    std::optional<json> check(const UpdateCheckOptions& o, std::string* log) {
        ::testing::internal::CaptureStdout();
        // The log goes to standard output, so the check has to run between starting the capture
        // and fetching it. The caller's string is replaced, not appended to, which lets one
        // variable serve several runs in a test.
        std::optional<json> result = check_for_update(o);
        *log = ::testing::internal::GetCapturedStdout();
        return result;
    }

    // Holds the installer target in the download tests. GoogleTest builds a new fixture for each
    // test, so files left by one test are not seen by the next.
    testing::TempDir dir_;
};

TEST_F(UpdateSiteTest, SameVersionIsUpToDateAndNewerIsOffered) {
    publish("installer", "3.13.174");
    std::string log;
    EXPECT_FALSE(check(options(), &log));
    EXPECT_EQ(log, "Update check: already up to date (installed 3.13.174, latest 3.13.174)\n");

    // "3.14" has fewer parts than the installed 3.13.174 but is still newer: the second parts
    // decide, 14 against 13, before the missing third part matters.
    for (const char* newer : {"3.13.175", "3.14"}) {
        // publish() returns the digest of the installer it stored, which the manifest must repeat.
        // The size checked below is 9 because the installer's content is the nine letters of
        // "installer".
        const std::string digest = publish("installer", newer);
        const std::optional<json> manifest = check(options(), &log);
        ASSERT_TRUE(manifest) << log;
        EXPECT_EQ((*manifest)["version"], newer);
        EXPECT_EQ((*manifest)["sha256"], digest);
        EXPECT_EQ((*manifest)["size"], 9);
        EXPECT_EQ(log, std::string("Update check: newer version available (3.13.174 -> ") + newer +
                           ")\n");
    }
}

TEST_F(UpdateSiteTest, RequestCarriesTheTimeAndNoCache) {
    publish("installer", "3.14");
    std::string log;
    check(options(), &log);
    const nlohmann::json requests = server().request_log("/version.json");
    // Fatal on purpose, since the lines below index the first request. It also shows that one
    // check sends a single request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    // Query values are logged as text, so the number from the fixed clock is compared as a string.
    EXPECT_EQ(requests[0]["query"]["t"], "1767225600");
    EXPECT_EQ(requests[0]["headers"]["Cache-Control"], "no-cache");
}

TEST_F(UpdateSiteTest, SignedManifestIsCheckedWithTheReleaseKey) {
    publish("installer", "3.14");
    std::string log;
    UpdateCheckOptions o = options();
    o.public_key = public_key();
    std::optional<json> manifest = check(o, &log);
    ASSERT_TRUE(manifest) << log;
    // This field is part of the check's result and tells the caller whether a key vouched for the
    // manifest; the run without a key below gives false for the same manifest.
    EXPECT_EQ((*manifest)["signature_verified"], true);

    // Another key: the same manifest is refused, without a dialog's worth of result.
    o.public_key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
    EXPECT_FALSE(check(o, &log));
    // Comparing the whole log also proves that a refused manifest is not announced as a newer
    // version first.
    EXPECT_EQ(log, "[WARNING] Update manifest signature invalid\n");

    // A development build has no key and accepts it on its digest alone.
    manifest = check(options(), &log);
    ASSERT_TRUE(manifest);
    EXPECT_EQ((*manifest)["signature_verified"], false);
}

TEST_F(UpdateSiteTest, UnsignedOrAlteredManifestIsRefusedByAReleaseBuild) {
    publish("installer", "3.14");
    // Starts from a correctly signed manifest, so each variant below differs from an acceptable
    // one by a known change.
    nlohmann::json signed_manifest = server().get("/version.json").json();
    UpdateCheckOptions o = options();
    o.public_key = public_key();
    nlohmann::json unsigned_manifest = signed_manifest;
    unsigned_manifest.erase("signature");
    // Keeps the signature made for 3.14 while the version says 3.15, so the signature no longer
    // fits what it is attached to.
    nlohmann::json altered = signed_manifest;
    altered["version"] = "3.15";
    // Has no signature but brings its own signature_verified. The check reports a field of that
    // name itself, so a value sent by the site must not be taken for the outcome.
    nlohmann::json claims = unsigned_manifest;
    claims["signature_verified"] = true;
    for (const nlohmann::json& m : {unsigned_manifest, altered, claims}) {
        serve_manifest(m.dump());
        std::string log;
        EXPECT_FALSE(check(o, &log)) << m.dump();
        EXPECT_EQ(log, "[WARNING] Update manifest signature invalid\n");
    }
}

TEST_F(UpdateSiteTest, BadManifestsAreOneLogLineAndNoUpdate) {
    // Far more digits than any built-in integer holds, so a version part must not be converted to
    // one.
    const std::string huge(10000, '9');
    // log_start is only the beginning of the expected line, as some messages go on with details.
    // The 9.0 cases would count as newer on their version alone, so it is the bad sha256 or size
    // that stops them; the 'z' digest has the right length of 64 and fails on its letters.
    struct Case {
        const char* name;
        std::string body;
        std::string log_start;
    } cases[] = {
        {"not JSON", "<html>oops</html>",
         "[WARNING] Update check failed: version.json is not a JSON object"},
        {"JSON array", "[1,2]", "[WARNING] Update check failed: version.json is not a JSON object"},
        {"no version", R"({"sha256": "ab"})",
         R"([WARNING] Update check: version.json had no 'version' field: {"sha256":"ab"})"},
        {"empty version", R"({"version": "  "})",
         "[WARNING] Update check: version.json had no 'version' field"},
        {"beta", R"({"version": "beta"})",
         "Update check: already up to date (installed 3.13.174, latest beta)"},
        {"negative parts", R"({"version": "-4.-1"})",
         "Update check: already up to date (installed 3.13.174, latest -4.-1)"},
        {"sha256 not hex", R"({"version": "9.0", "sha256": ")" + std::string(64, 'z') + "\"}",
         "[WARNING] Update check: version.json had an unusable 'sha256' field"},
        {"negative size", R"({"version": "9.0", "size": -5})",
         "[WARNING] Update check: version.json had an unusable 'size' field"},
        {"ten thousand digits", R"({"version": "3.13.174.)" + huge + "\"}",
         "Update check: newer version available (3.13.174 -> 3.13.174." + huge + ")"},
    };
    for (const Case& c : cases) {
        // The reply is queued inside the loop, just before the check that is to receive it, so
        // cases do not mix.
        ASSERT_TRUE(server().queue({{"method", "GET"},
                                    {"path", "/version.json"},
                                    {"body", c.body},
                                    {"content_type", "application/json"}}));
        std::string log;
        const std::optional<json> manifest = check(options(), &log);
        // The huge version is the one acceptable manifest here: 3.13.174 is a prefix of it, and a
        // longer version with the same leading parts is newer. The other cases must give no
        // result.
        EXPECT_EQ(manifest.has_value(), std::string(c.name) == "ten thousand digits") << c.name;
        // rfind() with position 0 can match only at the start, which makes this a "starts with"
        // test.
        EXPECT_EQ(log.rfind(c.log_start, 0), 0u) << c.name << ": " << log;
        // Even the ten-thousand-digit version and the echoed JSON must stay on a single line.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name;
    }
}

TEST_F(UpdateSiteTest, StatusAndTransportFailuresAreLogged) {
    std::string log;
    ASSERT_TRUE(server().queue({{"method", "GET"}, {"path", "/version.json"}, {"status", 503}}));
    EXPECT_FALSE(check(options(), &log));
    EXPECT_EQ(
        log, "[WARNING] Update check got HTTP 503 from " + server().base_url() + "/version.json\n");

    // Another host: "localhost" is not the website's "127.0.0.1".
    const std::string elsewhere =
        "http://localhost:" + std::to_string(server().port()) + "/version.json";
    // The redirect leads back to the same server and port under another name, so only the host
    // comparison can refuse it.
    ASSERT_TRUE(server().queue({{"method", "GET"},
                                {"path", "/version.json"},
                                {"status", 302},
                                {"headers", {{"Location", elsewhere}}}}));
    EXPECT_FALSE(check(options(), &log));
    EXPECT_EQ(log, "[WARNING] Update check failed: redirected to another host\n");

    // The reply stalls for 2.5 seconds and the limit below is 1 second, so the client gives up
    // well before the server answers.
    ASSERT_TRUE(server().queue({{"method", "GET"}, {"path", "/version.json"}, {"stall_ms", 2500}}));
    UpdateCheckOptions o = options();
    o.timeout_s = 1;
    EXPECT_FALSE(check(o, &log));
    EXPECT_EQ(log.rfind("[WARNING] Update check failed: Operation timed out", 0), 0u) << log;

    o.website_url = "http://127.0.0.1:1";
    EXPECT_FALSE(check(o, &log));
    // Just the prefix is compared, so the test does not depend on how the connection error is
    // worded.
    EXPECT_EQ(log.rfind("[WARNING] Update check failed: ", 0), 0u) << log;
}

// ---- The installer download ----

class InstallerDownloadTest : public UpdateSiteTest {
  protected:
    // Fills in a request but does not start it, so a test can change the target, timeout or digest
    // before run(). Without a size the download falls back on a minimum size, which
    // RefusedDownloadsAreDeleted covers.
    InstallerDownload download(const std::string& digest, std::optional<std::uint64_t> size) {
        InstallerDownload d;
        d.website_url = server().base_url();
        d.target = dir_.path() / UPDATE_DOWNLOAD_NAME;
        d.expected_sha256 = digest;
        d.expected_size = size;
        return d;
    }
    InstallerDownloadResult run(const InstallerDownload& d) {
        // Keeps statuses_ to the latest run, since some tests call run() several times.
        statuses_.clear();
        return download_installer(d, [this](const std::string& s) { statuses_.push_back(s); });
    }
    // Status texts in the order they were reported.
    std::vector<std::string> statuses_;
};

TEST_F(InstallerDownloadTest, WritesTheInstallerWithPercentagesAndChecksIt) {
    const std::string bytes(1000000, 'i');
    const std::string digest = publish(bytes, "3.14");
    std::string upper = digest;
    // The digest may arrive in upper case; it must still match, while the result reports it in
    // lower case. The cast to unsigned char is needed because toupper() is undefined for negative
    // values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Passing the size matters: 1,000,000 bytes lie below the minimum that applies when the
    // manifest gives no size, where even 5 MB is refused.
    const InstallerDownloadResult r = run(download(upper, bytes.size()));
    ASSERT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.sha256, digest);
    EXPECT_EQ(fs::file_size(dir_.path() / UPDATE_DOWNLOAD_NAME), bytes.size());
    ASSERT_FALSE(statuses_.empty());
    // 262144-byte chunks of 1,000,000 bytes: 26 %, 52 %, 78 %, then the end.
    for (const char* expected :
         {"Downloading update... 26%", "Downloading update... 52%", "Downloading update... 78%"})
        EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), expected), statuses_.end())
            << expected;
    EXPECT_EQ(statuses_.back(), "Downloading update... 100%");
    const nlohmann::json requests = server().request_log("/downloads/CorvaleSetup.exe");
    ASSERT_EQ(requests.size(), 1u);
    // The digest is sent exactly as the manifest wrote it, upper case included.
    EXPECT_EQ(requests[0]["query"]["sha256"], upper);
}

TEST_F(InstallerDownloadTest, WithoutContentLengthShowsNoPercentageAndSkipsCompleteness) {
    const std::string bytes(600000, 'c');
    const std::string digest = publish(bytes, "3.14");
    // A chunked reply has no Content-Length. The manifest's size is still passed below, so the
    // test also shows that percentages are not worked out from that size.
    ASSERT_TRUE(server().configure({{"installer_chunked", true}}));
    const InstallerDownloadResult r = run(download(digest, bytes.size()));
    ASSERT_TRUE(r.ok) << r.failure;
    ASSERT_FALSE(statuses_.empty());
    for (const std::string& s : statuses_)
        EXPECT_EQ(s, "Downloading update...");
}

TEST_F(InstallerDownloadTest, RefusedDownloadsAreDeleted) {
    const std::string five_mb(5 * 1024 * 1024, 'f');
    const std::string digest = publish(five_mb, "3.14");
    // Each case leaves the other checks satisfied as far as it can: the digest mismatch has the
    // right size, and the wrong size, 5242880 + 1 = 5242881, has the right digest.
    struct Case {
        const char* name;
        std::string digest;
        std::optional<std::uint64_t> size;
        std::string failure;
    } cases[] = {
        // Without the manifest's size the floor stands, even for a matching digest.
        {"5 MB", digest, std::nullopt,
         "Downloaded file looks far too small for a real installer - aborting."},
        {"size differs", digest, five_mb.size() + 1,
         "The installer is 5242880 bytes, the manifest says 5242881 - aborting."},
        {"digest mismatch", std::string(64, 'a'), five_mb.size(),
         "Downloaded file's checksum doesn't match the server's - got " + digest.substr(0, 12) +
             "..., expected aaaaaaaaaaaa... - aborting rather than install a corrupted file."},
        {"no digest", "", five_mb.size(),
         "The update manifest has no checksum - refusing to run an unchecked installer."},
    };
    for (const Case& c : cases) {
        InstallerDownload d = download(c.digest, c.size);
        // download() always sets a digest, so an empty one would be present but blank. Resetting
        // it stands for a manifest without the field.
        if (c.digest.empty())
            d.expected_sha256.reset();
        // Puts a file at the target first. Otherwise the absence checked below would also hold if
        // a refusal simply never wrote or removed anything.
        std::ofstream(d.target) << "earlier attempt";
        const InstallerDownloadResult r = run(d);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.failure, c.failure) << c.name;
        EXPECT_FALSE(fs::exists(d.target)) << c.name;
    }
}

TEST_F(InstallerDownloadTest, BadRepliesFailWithTheirReason) {
    const std::string digest = std::string(64, 'b');
    const std::string path = "/downloads/CorvaleSetup.exe";
    const std::string elsewhere = "http://localhost:" + std::to_string(server().port()) + path;
    // failure_start is compared as a prefix. In the "cut" case the server announces 600000 bytes
    // and drops the connection after 300000, and both numbers must appear in the message.
    struct Case {
        const char* name;
        nlohmann::json script;
        std::string failure_start;
    } cases[] = {
        {"cut",
         {{"body", std::string(600000, 'x')},
          {"drop_after_bytes", 300000},
          {"content_type", "application/octet-stream"}},
         "Download incomplete (300000 of 600000 bytes) - aborting to avoid a broken install."},
        {"HTML",
         {{"body", "<html>Not found</html>"}, {"content_type", "text/html"}},
         "The server answered with a web page (text/html) instead of the installer."},
        {"HTTP error", {{"status", 404}, {"body", {{"detail", "gone"}}}}, "HTTP 404"},
        {"other host",
         {{"status", 302}, {"headers", {{"Location", elsewhere}}}},
         "redirected to another host"},
        {"stall", {{"stall_ms", 2500}}, "Operation timed out after 1000 milliseconds"},
    };
    // Not const, because the method and path shared by all cases are added to each script here.
    for (Case& c : cases) {
        c.script["method"] = "GET";
        c.script["path"] = path;
        ASSERT_TRUE(server().queue(c.script));
        // No expected size is given, so the reason has to come from the reply itself and not from
        // a comparison with the manifest.
        InstallerDownload d = download(digest, std::nullopt);
        // Shorter than the 2500 ms stall, and the source of the "1000 milliseconds" in the
        // expected text.
        d.timeout_s = 1;
        const InstallerDownloadResult r = run(d);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.failure.rfind(c.failure_start, 0), 0u) << c.name << ": " << r.failure;
        EXPECT_FALSE(fs::exists(d.target)) << c.name;
    }
}

TEST_F(InstallerDownloadTest, UnwritableTemporaryFolderFailsBeforeDownloading) {
    const std::string digest = publish("installer", "3.14");
    // A folder no one can create files in, root included.
    InstallerDownload d = download(digest, 9);
    d.target = fs::path("/proc") / UPDATE_DOWNLOAD_NAME;
    InstallerDownloadResult r = run(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, "Cannot write the installer to /proc/CorvaleSetup_update.exe.");
    // A "folder" that is a file.
    std::ofstream(dir_.path() / "file") << "x";
    // The parent of this path is a regular file, so the target cannot be created. The message is
    // left open here; only the failure counts.
    d.target = dir_.path() / "file" / UPDATE_DOWNLOAD_NAME;
    r = run(d);
    EXPECT_FALSE(r.ok);
    // The log is not cleared between the two runs, so an empty one shows that neither of them
    // asked for the installer.
    EXPECT_TRUE(server().request_log("/downloads/CorvaleSetup.exe").empty());
}

}  // namespace
}  // namespace corvale
