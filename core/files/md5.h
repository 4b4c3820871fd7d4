#pragma once
// The MD5 digest of RFC 1321, which identifies game images in the loaders' tables,
// movies and network play.

#include <cstdint>

struct Md5Context {
    uint32_t bitCount[2];                    // bits hashed so far, low word first
    uint32_t state[4];                       // chaining values A, B, C, D
    uint8_t buffer[64];                      // input not yet hashed
};

void Md5_Init(Md5Context *context);
// Adds bytes; a length of 0 does nothing.
void Md5_Update(Md5Context *context, const uint8_t *data, uint32_t length);
// Pads and writes the 16-byte digest. The context is not cleared.
void Md5_Final(Md5Context *context, uint8_t digest[16]);
// 32 lower-case hex digits in a static buffer overwritten by every call. Each byte is
// written LOW nibble first (0x1F shows as "f1"): the movie dialogs show digests this
// way, so never compare it with the usual MD5 text.
const char *Md5_ToHex(const uint8_t digest[16]);
