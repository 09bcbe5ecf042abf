/*
 * Checks the signature test a package must pass, the choice of the public key and the Base64
 * reader that decodes keys. A sandbox signer makes a signature and hands out its public key; the
 * refusals then alter one of package, signature or key at a time. The key setting is read from an
 * environment variable, which the whole process shares, so the test that sets it also clears it.
 */
#include "update/package_signature.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "maker/package_signer.h"

namespace kelvarin {
namespace {

TEST(PackageSignatureTest, VerifiesExactlyTheSignedBytesUnderTheRightKey) {
    const sandbox::PackageSigner signer;
    const std::string package = "PK\x03\x04 some package bytes";
    const std::string signature = signer.Sign(package);

    EXPECT_TRUE(VerifyPackageSignature(package, signature, signer.publicKey()));
    EXPECT_TRUE(VerifyPackageSignature(package, signature, " " + signer.publicKey() + "\n"));
    EXPECT_FALSE(VerifyPackageSignature(package + "x", signature, signer.publicKey()));
    EXPECT_FALSE(VerifyPackageSignature(package.substr(1), signature, signer.publicKey()));
    std::string flipped = signature;
    // Flips one bit and keeps the length, so the refusal must come from the content, not from a
    // size check.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(VerifyPackageSignature(package, flipped, signer.publicKey()));
    EXPECT_FALSE(VerifyPackageSignature(package, signature, kDefaultUpdatePublicKey));
    EXPECT_FALSE(VerifyPackageSignature(package, "", signer.publicKey()));
    EXPECT_FALSE(VerifyPackageSignature(package, signature + "x", signer.publicKey()));
    EXPECT_FALSE(VerifyPackageSignature(package, signature, ""));
    // Valid Base64, but it decodes to only three bytes.
    EXPECT_FALSE(VerifyPackageSignature(package, signature, "AAAA"));
}

TEST(PackageSignatureTest, TheKeySettingComesFromTheEnvironmentOrTheDefault) {
    ::unsetenv("KELVARIN_UPDATE_PUBLIC_KEY");
    EXPECT_EQ(UpdatePublicKey(), kDefaultUpdatePublicKey);
    ASSERT_EQ(DecodeBase64(kDefaultUpdatePublicKey)->size(), 32u);
    ::setenv("KELVARIN_UPDATE_PUBLIC_KEY", " abcd\n", 1);
    EXPECT_EQ(UpdatePublicKey(), "abcd");
    ::setenv("KELVARIN_UPDATE_PUBLIC_KEY", "", 1);
    // A variable set to nothing counts as unset.
    EXPECT_EQ(UpdatePublicKey(), kDefaultUpdatePublicKey);
    ::unsetenv("KELVARIN_UPDATE_PUBLIC_KEY");
}

TEST(PackageSignatureTest, Base64IsReadStrictly) {
    EXPECT_EQ(DecodeBase64("aGVsbG8="), "hello");
    EXPECT_EQ(DecodeBase64("aGVsbA=="), "hell");
    EXPECT_EQ(DecodeBase64("aGVs"), "hel");
    // Empty input gives no value, not an empty string.
    EXPECT_FALSE(DecodeBase64(""));
    // Seven characters: the padding may not be left out.
    EXPECT_FALSE(DecodeBase64("aGVsbG8"));
    EXPECT_FALSE(DecodeBase64("aGV sbG8="));
    EXPECT_FALSE(DecodeBase64("aG=sbG8="));
    // One character carries six bits, less than a byte.
    EXPECT_FALSE(DecodeBase64("a==="));
    EXPECT_FALSE(DecodeBase64("aGVs\nbG8="));
}

}  // namespace
}  // namespace kelvarin
