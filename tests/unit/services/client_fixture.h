#pragma once
// A private development backend with a signed-in account, and a context that points the
// clients at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../support/temp_dir.h"
#include "core/services/auth_session.h"
#include "devserver_fixture.h"

namespace corvale {

class DevServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new testing::DevServer();
        ASSERT_TRUE(server_->start()) << server_->last_error();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        if (!server_->running()) {
            ASSERT_TRUE(server_->restart()) << server_->last_error();
        }
        ASSERT_TRUE(server_->reset());
        token_ = server_->create_account(email_, "password-123");
        ASSERT_FALSE(token_.empty());
        session_ = std::make_unique<AuthSession>(dir_ / "auth_token.json");
        ::testing::internal::CaptureStdout();  // the "memory only" warning of this OS
        session_->store_token(token_);
        ::testing::internal::GetCapturedStdout();
        ctx_ = ApiContext{server_->base_url(), session_.get()};
        ASSERT_TRUE(server_->clear_request_log());
    }

    testing::DevServer& server() { return *server_; }
    nlohmann::json log(const std::string& path_filter = "") {
        return server_->request_log(path_filter);
    }
    // A context whose session holds no token.
    ApiContext signed_out() {
        anonymous_ = std::make_unique<AuthSession>(dir_ / "none" / "auth_token.json");
        return ApiContext{server_->base_url(), anonymous_.get()};
    }

    static inline testing::DevServer* server_ = nullptr;
    const std::string email_ = "player@example.com";
    testing::TempDir dir_;
    std::string token_;
    std::unique_ptr<AuthSession> session_;
    std::unique_ptr<AuthSession> anonymous_;
    ApiContext ctx_;
};

}  // namespace corvale
