// SPDX-FileCopyrightText: The kx_Updater authors
// SPDX-License-Identifier: MIT
#include "signature/Block.h"
#include "signature/PrivateKey.h"
#include "signature/SignedOf.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::signature
{

namespace
{

std::string NoPassphrase()
{
    ADD_FAILURE() << "asked for a passphrase";
    return {};
}

PrivateKey Reread(const std::string& pem, const std::string& passphrase)
{
    return PrivateKey::FromPem(pem, "k.pem", [&passphrase] { return passphrase; });
}

} // namespace

TEST(PrivateKey, SignsWhatItsPublicKeyFindsGood)
{
    for (const PrivateKey* const key : {&EdKey(), &P256Key()}) {
        for (int i = 0; i < 50; ++i) { // half of all P-256 signatures have the larger s at first
            const std::string signature = key->Sign("bytes");

            EXPECT_EQ(signature.size(), kSignatureSize);
            EXPECT_TRUE(key->Public().IsGood(signature, "bytes"));
            EXPECT_FALSE(key->Public().IsGood(signature, "byteS"));
        }
    }
    EXPECT_EQ(EdKey().Sign("bytes"), EdKey().Sign("bytes"));
}

TEST(PrivateKey, IsReadAsItWasWritten)
{
    for (const PrivateKey* const key : {&EdKey(), &P256Key()}) {
        const std::string plain = key->Pem({});
        const std::string locked = key->Pem("open sesame");

        EXPECT_EQ(plain.substr(0, 27), "-----BEGIN PRIVATE KEY-----");
        EXPECT_EQ(locked.substr(0, 37), "-----BEGIN ENCRYPTED PRIVATE KEY-----");
        EXPECT_EQ(PrivateKey::FromPem(plain, "k", NoPassphrase).Public().Id(), key->Public().Id());
        EXPECT_EQ(Reread(locked, "open sesame").Public().Id(), key->Public().Id());
    }
}

TEST(PrivateKey, IsRefusedWithAnotherPassphrase)
{
    const std::string locked = EdKey().Pem("open sesame");

    for (const std::string& passphrase :
         {std::string("Open sesame"), std::string(), std::string(2000, 'x')}) {
        EXPECT_EQ(Thrown([&] { static_cast<void>(Reread(locked, passphrase)); }),
                  "1: k.pem: cannot be decrypted by this passphrase; give the passphrase that it "
                  "was made with");
    }
}

TEST(PrivateKey, IsNoOtherFile)
{
    for (const std::string& text : {std::string("text"), std::string(), EdKey().Public().Pem(),
                                    EdKey().Pem({}).substr(0, 60)}) {
        EXPECT_EQ(Thrown([&] { static_cast<void>(Reread(text, "")); }),
                  "1: k.pem: is not the PEM text of a private key; name the file NAME.key.pem that "
                  "kx-package key new has made");
    }
}

TEST(PrivateKey, IsFoundWhereItIsHidden)
{
    const std::string plain = EdKey().Pem({});
    const std::string locked = P256Key().Pem("x");

    EXPECT_TRUE(HoldsPrivateKey(plain));
    EXPECT_TRUE(HoldsPrivateKey(locked));
    EXPECT_TRUE(HoldsPrivateKey("a text\n" + plain + "behind\n"));
    EXPECT_TRUE(HoldsPrivateKey("-----BEGIN OPENSSH PRIVATE KEY-----\n"));
    EXPECT_TRUE(HoldsPrivateKey("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"));
    EXPECT_FALSE(HoldsPrivateKey(EdKey().Public().Pem()));
    EXPECT_FALSE(HoldsPrivateKey("-----BEGIN CERTIFICATE-----\n"));
    EXPECT_FALSE(HoldsPrivateKey("-----BEGIN \nPRIVATE KEY-----\n"));
    EXPECT_FALSE(HoldsPrivateKey("the word PRIVATE KEY----- alone"));
    EXPECT_FALSE(HoldsPrivateKey(""));
}

TEST(PrivateKey, IsFoundAsDer)
{
    // PKCS #8 of Ed25519; the key itself is nobody's.
    const std::string der =
        std::string("\x30\x2e\2\1\0\x30\5\6\3\x2b\x65\x70\4\x22\4\x20", 16) + std::string(32, '\7');

    EXPECT_TRUE(HoldsPrivateKey(der));
    EXPECT_FALSE(HoldsPrivateKey(der + "x"));
    EXPECT_FALSE(HoldsPrivateKey(der.substr(0, 47)));
}

} // namespace kx::signature
