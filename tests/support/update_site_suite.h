#pragma once
// The development backend's website for the update tests: emptied before every test, with the
// installer published by hand.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/services/digest.h"
#include "devserver_suite.h"

namespace corvale::testing {

class UpdateSiteSuite : public DevServerSuite {
  protected:
    void SetUp() override {
        DevServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::remove_all(server_->data_dir() / "website");
    }

    // Publishes an installer of these bytes; the generated manifest then carries its digest,
    // size and signature.
    std::string publish(const std::string& bytes, const std::string& version) {
        const std::filesystem::path downloads = server_->data_dir() / "website" / "downloads";
        std::filesystem::create_directories(downloads);
        std::ofstream(downloads / "CorvaleSetup.exe", std::ios::binary) << bytes;
        EXPECT_TRUE(server_->configure({{"release_version", version}}));
        return sha256_hex(bytes);
    }
};

}  // namespace corvale::testing
