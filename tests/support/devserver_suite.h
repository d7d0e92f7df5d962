#pragma once
// A test suite that shares one private development backend: started once for the suite, started
// again when a test stopped it, and reset (fresh accounts and data) before every test.
#include <gtest/gtest.h>

#include "devserver_fixture.h"

namespace corvale::testing {

class DevServerSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new DevServer();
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
    }

    DevServer& server() { return *server_; }

    static inline DevServer* server_ = nullptr;
};

}  // namespace corvale::testing
