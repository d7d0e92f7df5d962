// When the workspace uses the server's operator roster instead of a planning call.
#include <gtest/gtest.h>

#include "core/codex/codex_client.h"

namespace corvale::codex {
namespace {

TEST(BulkOperatorRequest, Table) {
    struct Case {
        std::string game;
        std::string instruction;
        bool bulk;
    };
    const std::vector<Case> cases = {
        {"Rainbow Six Siege", "add all operators", true},
        // Only the deciding word counts: here "every" stands alone, the stop is on "operator.".
        {"Rainbow Six Siege", "add every operator.", true},
        {"Rainbow Six Siege", "add operator pages for every.", false},
        {"Rainbow Six Siege", "add every operator. all of them", true},
        {"Rainbow Six Siege", "add each Operator page", true},
        {"RAINBOW SIX SIEGE", "ALL OPERATORS", true},
        {"Tom Clancy's Rainbow Six Extraction", "every operator", true},
        {"Rainbow Six Siege", "add all, operators", false},
        {"Rainbow Six Siege", "every? operator", false},
        {"Rainbow Six Siege", "add all maps", false},
        {"Rainbow 6 Siege", "add all operators", false},
        {"RainbowSix", "add all operators", false},
        {"Rainbow Six Siege", "add\tall\noperators", true},
        {"Rainbow Six Siege", "alloperators", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_bulk_operator_request(c.game, c.instruction), c.bulk)
            << c.game << " / " << c.instruction;
}

}  // namespace
}  // namespace corvale::codex
