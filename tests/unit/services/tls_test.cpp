// HTTPS against the development backend with a self-signed loopback certificate: trusted through
// the certificate-bundle variables the call succeeds; untrusted, nothing is sent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>

#include "../../support/temp_dir.h"
#include "core/services/auth_client.h"
#include "core/services/http.h"
#include "devserver_fixture.h"

namespace corvale {
namespace {

namespace fs = std::filesystem;

// Restores the bundle variables after each case.
class BundleEnvironment {
  public:
    // Clears both variables after saving them, so a bundle configured on the host cannot decide a
    // test's outcome.
    BundleEnvironment() {
        for (const char* name : NAMES) {
            const char* v = std::getenv(name);
            // The value is copied because a later setenv or unsetenv may invalidate getenv's
            // pointer. An optional keeps "unset" apart from "set but empty", so the destructor can
            // restore either.
            saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    ~BundleEnvironment() {
        for (size_t i = 0; i < 2; ++i) {
            if (saved_[i])
                setenv(NAMES[i], saved_[i]->c_str(), 1);
            else
                unsetenv(NAMES[i]);
        }
    }

  private:
    // saved_ is filled in this order, and the destructor pairs the two by index.
    static constexpr const char* NAMES[2] = {"CURL_CA_BUNDLE", "SSL_CERT_FILE"};
    std::vector<std::optional<std::string>> saved_;
};

bool make_certificate(const fs::path& cert, const fs::path& key) {
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && fs::exists(cert);
}

TEST(Tls, SelfSignedServerIsTrustedOnlyThroughTheBundleVariables) {
    testing::TempDir dir;
    const fs::path cert = dir / "cert.pem";
    const fs::path key = dir / "key.pem";
    ASSERT_TRUE(make_certificate(cert, key));
    testing::DevServer server;
    ASSERT_TRUE(server.start({"--tls-cert", cert.string(), "--tls-key", key.string()}))
        << server.last_error();
    const std::string base = server.base_url();
    // Makes sure the server really speaks HTTPS; over plain HTTP the trusted rounds would prove
    // nothing.
    ASSERT_EQ(base.rfind("https://", 0), 0u);
    ASSERT_FALSE(server.create_account("tls@example.com", "password-123").empty());
    ASSERT_TRUE(server.clear_request_log());

    // Each variable is tried alone, so each must be enough by itself. The last round sets neither
    // and expects the login to fail.
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE", ""}) {
        SCOPED_TRACE(variable);
        // Built anew in each round, so the variable set in one round is gone before the next.
        BundleEnvironment env;
        if (*variable != '\0')
            setenv(variable, cert.c_str(), 1);
        AuthSession session(dir / "auth_token.json");
        ApiContext ctx{base, &session};
        ::testing::internal::CaptureStdout();
        const ResultPair result = auth_client::login("tls@example.com", "password-123", ctx);
        ::testing::internal::GetCapturedStdout();
        if (*variable != '\0') {
            EXPECT_EQ(result, ResultPair(true, ""));
            // One logged request shows the login reached the server and was sent once.
            EXPECT_EQ(server.request_log().size(), 1u);
        } else {
            EXPECT_EQ(result,
                      ResultPair(false, "Could not reach the Companion server at " + base + "."));
            // The connection must fail before the login request goes out, so the password never
            // reaches a server that is not trusted.
            EXPECT_TRUE(server.request_log().empty());
        }
        ASSERT_TRUE(server.clear_request_log());
    }
}

TEST(Tls, PackagedBundleBesideTheExecutableIsPutIntoBothVariables) {
    BundleEnvironment env;
    testing::TempDir dir;
    // This file is never created; the lookup needs just the folder of the path.
    const fs::path executable = dir / "corvale";
    // Without cacert.pem in that folder the call must report false and leave SSL_CERT_FILE unset.
    // The same call succeeds once the file exists.
    EXPECT_FALSE(setup_certificate_trust(executable));
    EXPECT_EQ(std::getenv("SSL_CERT_FILE"), nullptr);
    { std::ofstream(dir / "cacert.pem") << "-----BEGIN CERTIFICATE-----\n"; }
    EXPECT_TRUE(setup_certificate_trust(executable));
    EXPECT_EQ(std::string(std::getenv("SSL_CERT_FILE")), (dir / "cacert.pem").string());
    EXPECT_EQ(std::string(std::getenv("CURL_CA_BUNDLE")), (dir / "cacert.pem").string());
    EXPECT_EQ(certificate_bundle_from_environment(), (dir / "cacert.pem").string());
}

TEST(Tls, UnknownExecutablePathLooksNowhereElse) {
    BundleEnvironment env;
    testing::TempDir dir;
    { std::ofstream(dir / "cacert.pem") << "-----BEGIN CERTIFICATE-----\n"; }
    // A bundle in the working folder is not the program's own.
    const fs::path previous = fs::current_path();
    // The working folder now holds a cacert.pem, so resolving an empty path or a bare "corvale"
    // against it would find a bundle and fail the checks below.
    fs::current_path(dir.path());
    for (const fs::path& unknown : {fs::path(), fs::path("corvale")}) {
        EXPECT_FALSE(setup_certificate_trust(unknown)) << unknown;
        EXPECT_EQ(std::getenv("SSL_CERT_FILE"), nullptr) << unknown;
    }
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder goes away. The loop uses EXPECT, not ASSERT, so a failed check still gets here.
    fs::current_path(previous);
}

}  // namespace
}  // namespace corvale
