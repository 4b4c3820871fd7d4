/*
 * Computes a digest incrementally: Md5_Init sets the starting state, Md5_Update may follow any
 * number of times, and Md5_Final ends the run. Input collects in the context's 64-byte buffer, and
 * Md5_Transform folds each full block into the four state words. Md5_Final sends its padding and
 * length through Md5_Update as well, so the context must be initialised again before it hashes
 * another message.
 */
#include "core/files/md5.h"

#include <cstring>

// n must lie in 1 to 31, as a shift by 32 is undefined; Md5Shift holds 4 to 23.
static inline uint32_t Md5_Rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Per-step shift amounts of the four rounds.
static const int Md5Shift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// floor(abs(sin(i + 1)) * 2^32), the RFC's sine table.
static const uint32_t Md5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391,
};

static void Md5_Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    // Words are assembled byte by byte, low byte first, so the result does not depend on the
    // host's byte order or on block's alignment.
    for (int i = 0; i < 16; i++)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // The mask is modulo 16: i = 16 reads word 1 (81 & 15), i = 17 word 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The old d is kept because it becomes a, while the sum for the new b still needs the old
        // a.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Md5_Rotl(a + f + Md5Sine[i] + x[g], Md5Shift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5_Init(Md5Context *context)
{
    context->bitCount[0] = context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
}

void Md5_Update(Md5Context *context, const uint8_t *data, uint32_t length)
{
    if (length == 0)
        return;
    uint32_t index = (context->bitCount[0] >> 3) & 63;
    uint32_t low = context->bitCount[0] + (length << 3);
    // A sum smaller than its addend means the low word wrapped. The three bits lost in length << 3
    // are added separately: a length of 0x20000000 adds 0 to the low word and 1 to the high one.
    if (low < context->bitCount[0])
        context->bitCount[1]++;
    context->bitCount[0] = low;
    context->bitCount[1] += length >> 29;

    uint32_t room = 64 - index;
    uint32_t i = 0;
    if (length >= room) {
        std::memcpy(context->buffer + index, data, room);
        Md5_Transform(context->state, context->buffer);
        // With 10 bytes buffered and length 200, room is 54; two more blocks are hashed from data
        // at 54 and 118, and 18 bytes stay for the buffer.
        for (i = room; i + 63 < length; i += 64)
            Md5_Transform(context->state, data + i);
        index = 0;
    }
    std::memcpy(context->buffer + index, data + i, length - i);
}

void Md5_Final(Md5Context *context, uint8_t digest[16])
{
    uint8_t count[8];
    // The bit count is saved before padding, because Md5_Update counts the padding bytes too.
    for (int i = 0; i < 4; i++) {
        count[i] = uint8_t(context->bitCount[0] >> (8 * i));
        count[4 + i] = uint8_t(context->bitCount[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    uint32_t index = (context->bitCount[0] >> 3) & 63;
    // Padding stops 8 bytes short of a block's end to leave room for the count. 10 buffered bytes
    // take 46; 60 take 60 and spill into a second block.
    uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5_Update(context, padding, padLength);
    Md5_Update(context, count, 8);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            digest[i * 4 + j] = uint8_t(context->state[i] >> (8 * j));
}

const char *Md5_ToHex(const uint8_t digest[16])
{
    static char text[33];
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; i++) {
        text[i * 2] = digits[digest[i] & 15];
        text[i * 2 + 1] = digits[digest[i] >> 4];
    }
    text[32] = 0;
    return text;
}
