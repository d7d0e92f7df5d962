// The plain functions use the program's own backend address and sign-in. Those are fixed on
// first use, so this program points the environment at a private server before anything else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "../../support/devserver_fixture.h"
#include "../../support/temp_dir.h"
#include "core/squad/squad_client.h"

namespace corvale {
namespace {

TEST(SquadDefaultContext, PlainFunctionsUseTheConfiguredServerAndHeldToken) {
    testing::TempDir appdata;
    testing::DevServer server;
    ASSERT_TRUE(server.start()) << server.last_error();
    ::setenv("COMPANION_API_URL", server.base_url().c_str(), 1);
    ::setenv("APPDATA", appdata.path().c_str(), 1);

    EXPECT_EQ(my_squads().error.value_or(""), "Not logged in.");
    EXPECT_EQ(server.request_log().size(), 0u);

    default_api_context().session->store_token(
        server.create_account("carol@example.com", "correct horse battery"));
    const SquadResult created = create_squad("Default Squad");
    ASSERT_TRUE(created.ok()) << created.error.value_or("");
    const SquadId id = created.data->value("id", SquadId{0});
    ASSERT_TRUE(add_note(id, "hello", "Hades").ok());
    const SquadResult mine = my_squads();
    ASSERT_TRUE(mine.ok()) << mine.error.value_or("");
    ASSERT_EQ(mine.data->size(), 1u);
    EXPECT_EQ((*mine.data)[0]["name"], "Default Squad");
    EXPECT_EQ(list_notes(id, "Hades").data->size(), 1u);
}

}  // namespace
}  // namespace corvale
