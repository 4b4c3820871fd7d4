/*
 * Checks the byte-order helpers for streams and memory, the CRC, copying, reversing, allocation
 * and string records against fixed expected values. The stream tests share a fixture that gives
 * each test its own temporary file and closes it afterwards; they put bytes in, then reposition
 * the stream before reading. The memory tests work on local buffers and need no file.
 */
#include "core/files/bytes.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "core/host.h"

class Bytes : public testing::Test {
protected:
    void SetUp() override
    {
        Host_InstallHeadless();
        stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override
    {
        if (stream)
            std::fclose(stream);
    }
    // The size comes from the current position, so call this with the stream at its end, as it is
    // straight after writing. The rewind also provides the repositioning that C requires between
    // writing and reading one stream.
    std::string Contents()
    {
        std::fflush(stream);
        long size = std::ftell(stream);
        std::string bytes(size_t(size), '\0');
        std::rewind(stream);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), stream), bytes.size());
        return bytes;
    }
    FILE *stream = nullptr;
};

TEST_F(Bytes, StreamValuesRoundTripLittleEndian)
{
    // The value has 17 significant bits: only the low 16, 0x2345, are stored, as 45 23.
    EXPECT_EQ(File_WriteLe16(0x12345, stream), 2);
    EXPECT_EQ(File_WriteLe32(0xA1B2C3D4u, stream), 4);
    EXPECT_EQ(Contents(), std::string("\x45\x23\xD4\xC3\xB2\xA1", 6));

    std::rewind(stream);
    uint16_t half = 0;
    uint32_t word = 0;
    EXPECT_EQ(File_ReadLe16(&half, stream), 2);
    EXPECT_EQ(half, 0x2345);
    // Success is reported differently here: 1 for a 32-bit read, but 2 for a 16-bit read and 4 for
    // a 32-bit write.
    EXPECT_EQ(File_ReadLe32(&word, stream), 1);
    EXPECT_EQ(word, 0xA1B2C3D4u);
}

TEST_F(Bytes, ShortReadsReturnZeroAndLeaveTheDestination)
{
    std::fputc(0x11, stream);
    std::fputc(0x22, stream);
    std::fputc(0x33, stream);
    std::rewind(stream);
    uint32_t word = 0xDEADBEEF;
    EXPECT_EQ(File_ReadLe32(&word, stream), 0);
    EXPECT_EQ(word, 0xDEADBEEFu);

    // One byte is left from offset 2, one short of a 16-bit value. Seeking also clears the
    // end-of-file state left by the failed read.
    std::fseek(stream, 2, SEEK_SET);
    uint16_t half = 0xBEEF;
    EXPECT_EQ(File_ReadLe16(&half, stream), 0);
    EXPECT_EQ(half, 0xBEEF);
}

TEST_F(Bytes, ShortWritesReturnZero)
{
    // A read-only stream refuses every write.
    FILE *readOnly = std::fopen("/dev/null", "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(File_WriteLe16(1, readOnly), 0);
    EXPECT_EQ(File_WriteLe32(1, readOnly), 0);
    std::fclose(readOnly);

    FILE *full = std::fopen("/dev/full", "wb");
    if (full) {
        // Without a buffer the device refuses the bytes during the call itself; buffered, the
        // failure would surface only at a flush or close.
        std::setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(File_WriteLe32(1, full), 0);
        std::fclose(full);
    }
}

TEST(BytesMemory, BufferValuesAndCrc)
{
    uint8_t bytes[4];
    Mem_WriteLe32(bytes, 0x01020304);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(Mem_ReadLe32(bytes), 0x01020304u);

    EXPECT_EQ(Crc32_Update(0, reinterpret_cast<const uint8_t *>("abc"), 3), 0x352441C2u);
    // A finished CRC can be passed back in to continue: "a" then "bc" gives the value of "abc".
    uint32_t crc = Crc32_Update(0, reinterpret_cast<const uint8_t *>("a"), 1);
    EXPECT_EQ(Crc32_Calc(crc, reinterpret_cast<const uint8_t *>("bc"), 2), 0x352441C2u);
}

TEST(BytesMemory, CopyAndReverse)
{
    alignas(4) uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t length : {0u, 6u, 8u, 12u}) {
        alignas(4) uint8_t dest[12] = {};
        Mem_Copy(dest, source, length);
        for (uint32_t i = 0; i < 12; i++)
            EXPECT_EQ(dest[i], i < length ? source[i] : 0) << "length " << length;
    }
    alignas(4) uint8_t odd[12] = {};
    Mem_Copy(odd + 1, source, 7);                // unaligned: byte by byte
    EXPECT_EQ(std::memcmp(odd + 1, source, 7), 0);
    EXPECT_EQ(odd[8], 0);

    uint8_t four[4] = {1, 2, 3, 4};
    Bytes_Reverse(four, 4);
    EXPECT_EQ(std::memcmp(four, "\x04\x03\x02\x01", 4), 0);
    uint8_t three[3] = {1, 2, 3};
    // Three bytes stay in their order.
    Bytes_Reverse(three, 3);
    EXPECT_EQ(std::memcmp(three, "\x01\x02\x03", 3), 0);
    Bytes_Reverse(three, 0);
    EXPECT_EQ(three[0], 1);
}

TEST(BytesMemory, AllocationFailuresAreReported)
{
    Host_InstallHeadless();
    void *block = Mem_Alloc(0xFFFFFFF0u);
    if (block) {
        Mem_Free(block);                         // a generous allocator; nothing to check
    } else {
        ASSERT_EQ(headlessHost.errors.size(), 1u);
        EXPECT_EQ(headlessHost.errors[0], "Error allocating memory!");
    }
    Mem_Free(nullptr);
}

TEST(BytesMemoryDeathTest, AllocOrExitEndsTheProcessWithItsMessage)
{
    // The statement runs in a child process, so the message can be matched only through its
    // stderr, hence the echo.
    EXPECT_EXIT(
        {
            Host_InstallHeadless();
            headlessHost.echoToStderr = 1;
            Mem_AllocOrExit(-1);
        },
        testing::ExitedWithCode(1), "Error allocating memory!  Doing a hard exit\\.");
}

TEST(BytesMemory, StringRecordsOwnACopy)
{
    char text[] = "Tolvane";
    StringRecord *record = StringRecord_New(text);
    ASSERT_NE(record, nullptr);
    // If the record kept the caller's pointer, this change would show in its text.
    text[0] = 'X';
    EXPECT_STREQ(record->text, "Tolvane");
    EXPECT_EQ(record->length, 7);
    StringRecord_Free(record);
    StringRecord_Free(nullptr);
}
