/*
 * Checks that a watch stays alive until the owner of its token is destroyed or the token is
 * revoked, and that copying, moving or assigning owners does not tie it to another token.
 */
#include "foundation/LivenessToken.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using platform::LivenessToken;

namespace {

struct Owner {
    LivenessToken token;
    int value = 0;
};

}  // namespace

TEST(LivenessToken, WatchesFollowTheirOwnerOnly) {
    std::optional<Owner> a(std::in_place);
    LivenessToken::Watch seen = a->token.watch();
    EXPECT_TRUE(seen.alive());

    Owner copy = *a;  // a copy is another owner with a token of its own
    LivenessToken::Watch copySeen = copy.token.watch();
    Owner moved = std::move(*a);
    EXPECT_TRUE(seen.alive()) << "moving from the owner does not end it";

    // Destroys the moved-from owner, which still held the token that seen watches.
    a.reset();
    EXPECT_FALSE(seen.alive());
    EXPECT_FALSE(static_cast<bool>(seen));
    EXPECT_TRUE(copySeen.alive());
    EXPECT_TRUE(moved.token.watch().alive());

    copy = moved;  // assignment keeps the target's own token
    EXPECT_TRUE(copySeen.alive());
}

TEST(LivenessToken, RevokeEndsEveryWatchAndAnEmptyWatchIsNeverAlive) {
    Owner owner;
    LivenessToken::Watch first = owner.token.watch();
    LivenessToken::Watch second = first;  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    owner.token.revoke();
    EXPECT_FALSE(first.alive());
    EXPECT_FALSE(second.alive());
    // Revoking is lasting: a watch taken afterwards is dead from the start.
    EXPECT_FALSE(owner.token.watch().alive());
    EXPECT_FALSE(LivenessToken::Watch().alive());
}
