#pragma once
// A private development backend with a signed-in account, and a context that points the
// clients at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../support/temp_dir.h"
#include "core/services/auth_session.h"
#include "devserver_suite.h"

namespace corvale {

class DevServerTest : public testing::DevServerSuite {
  protected:
    void SetUp() override {
        DevServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        token_ = server_->create_account(email_, "password-123");
        ASSERT_FALSE(token_.empty());
        session_ = std::make_unique<AuthSession>(dir_ / "auth_token.json");
        ::testing::internal::CaptureStdout();  // the "memory only" warning of this OS
        session_->store_token(token_);
        ::testing::internal::GetCapturedStdout();
        ctx_ = ApiContext{server_->base_url(), session_.get()};
        ASSERT_TRUE(server_->clear_request_log());
    }

    nlohmann::json log(const std::string& path_filter = "") {
        return server_->request_log(path_filter);
    }
    // A context whose session holds no token.
    ApiContext signed_out() {
        anonymous_ = std::make_unique<AuthSession>(dir_ / "none" / "auth_token.json");
        return ApiContext{server_->base_url(), anonymous_.get()};
    }

    const std::string email_ = "player@example.com";
    testing::TempDir dir_;
    std::string token_;
    std::unique_ptr<AuthSession> session_;
    std::unique_ptr<AuthSession> anonymous_;
    ApiContext ctx_;
};

}  // namespace corvale
