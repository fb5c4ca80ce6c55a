/*
 * Checks the PKCE challenge against a published example and that fresh pairs are well formed,
 * consistent and different from each other.
 */
#include "sign_in/browser_sign_in.hpp"
#include "text/base64.hpp"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The worked example of the S256 method in RFC 7636, appendix B.
TEST(Pkce, ChallengeOfTheRfcVerifier)
{
    EXPECT_EQ(
        pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshPairsCarryTheirOwnChallenge)
{
    PkcePair a = make_pkce_pair();
    PkcePair b = make_pkce_pair();
    // 32 random bytes are 256 bits; at six bits per character that takes 43 characters without
    // padding.
    ASSERT_EQ(a.verifier.size(), 43u);
    auto raw = base64url_decode_unpadded(a.verifier);
    ASSERT_TRUE(raw) << a.verifier;
    EXPECT_EQ(raw->size(), 32u);
    EXPECT_EQ(a.challenge, pkce_challenge(a.verifier));
    // A SHA-256 digest is also 32 bytes, hence the same length.
    EXPECT_EQ(a.challenge.size(), 43u);
    EXPECT_NE(a.verifier, b.verifier);
}

}  // namespace
}  // namespace halvex
