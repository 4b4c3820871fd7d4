/*
 * Checks the MD5 code against published digests, against input split into pieces, and for its own
 * hex text. Each run follows the same path: Md5_Init prepares a context, Md5_Update takes the data
 * in one or more calls, and Md5_Final writes the 16 digest bytes. The first two tests format those
 * bytes themselves, because Md5_ToHex swaps the digits of each byte and its text would not match
 * the published form.
 */
#include "core/files/md5.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

// The usual rendering (high nibble first), to compare with the RFC's vectors.
static std::string Md5Test_Usual(const std::string &data)
{
    Md5Context context;
    Md5_Init(&context);
    Md5_Update(&context, reinterpret_cast<const uint8_t *>(data.data()), uint32_t(data.size()));
    uint8_t digest[16];
    Md5_Final(&context, digest);
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char hex[3];
    for (uint8_t byte : digest) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

struct Md5Case {
    std::string data;
    const char *digest;
};

TEST(Md5, MatchesTheReferenceVectorsAcrossBlockBoundaries)
{
    // MD5 works on 64-byte blocks and appends one marker byte and an 8-byte length. 55 bytes make
    // 55 + 1 + 8 = 64 and fill one block, while 56 make 65 and need a second.
    const Md5Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string(80, '0').replace(0, 80, "1234567890123456789012345678901234567890"
                                             "1234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a"},
        // padding that fits the block, just fills it, or spills into a second one
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const Md5Case &c : cases)
        EXPECT_EQ(Md5Test_Usual(c.data), c.digest) << "length " << c.data.size();
}

TEST(Md5, PiecesOfAnySizeGiveTheSameDigest)
{
    std::string data(1000, 'a');
    // The sizes lie on and around the 64-byte block, so data is carried over between calls in
    // different ways. Pieces of 64 give 15 whole blocks and a rest of 40; pieces of 999 leave a
    // single byte for the second call.
    for (uint32_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 999u}) {
        Md5Context context;
        Md5_Init(&context);
        for (uint32_t at = 0; at < data.size(); at += piece) {
            uint32_t n = std::min<uint32_t>(piece, uint32_t(data.size()) - at);
            Md5_Update(&context, reinterpret_cast<const uint8_t *>(data.data()) + at, n);
            // An empty update with a null pointer must change nothing, even when a partly filled
            // block is waiting in the context.
            Md5_Update(&context, nullptr, 0);
        }
        uint8_t digest[16];
        Md5_Final(&context, digest);
        std::string usual;
        char hex[3];
        for (uint8_t byte : digest) {
            std::snprintf(hex, sizeof hex, "%02x", byte);
            usual += hex;
        }
        EXPECT_EQ(usual, "cabe45dcc9ae5b66ba86600cca6b8ba8") << "pieces of " << piece;
    }
}

TEST(Md5, HexTextPutsTheLowNibbleFirst)
{
    Md5Context context;
    uint8_t digest[16];
    Md5_Init(&context);
    // Finishing without an update gives the digest of the empty message, d41d8c..., which the
    // swapped text shows as 4dd1c8...: the bytes keep their order and only the two digits within
    // each change places.
    Md5_Final(&context, digest);
    EXPECT_STREQ(Md5_ToHex(digest), "4dd1c89df8002b409e089089ce8f24e7");

    // A finished context has to be initialised again before it takes another message.
    Md5_Init(&context);
    Md5_Update(&context, reinterpret_cast<const uint8_t *>("abc"), 3);
    Md5_Final(&context, digest);
    EXPECT_STREQ(Md5_ToHex(digest), "09100589c32df40b6d69f3d7821ef727");

    const uint8_t one[16] = {0x1F};
    EXPECT_EQ(std::string(Md5_ToHex(one)).substr(0, 2), "f1");
}
