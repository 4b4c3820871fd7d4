#pragma once
// Small zip, gzip and IPS images built in memory, for the game-file tests and as the
// seed corpus of the game-file fuzz targets. Header-only so that both the GoogleTest
// programs and the fuzz targets can use it without another library.
//
// The zip writer builds the bytes by hand (local headers, central directory, end
// record) so that a test can make a header lie about a member's size or CRC.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

typedef std::vector<uint8_t> Bytes;

struct ZipMemberSpec {
    std::string name;
    Bytes data;
    int deflate = 1;                         // 0: stored
    int64_t declaredSize = -1;               // uncompressed size the headers claim; -1: true
    int64_t declaredCrc = -1;                // the CRC the headers claim; -1: true CRC
    int64_t declaredCompressed = -1;         // the compressed size they claim; -1: true size
};

struct IpsRecordSpec {
    uint32_t offset;                         // 24 bits
    Bytes data;                              // a normal record when not a run
    int run = 0;                             // 1: run record of runCount x fill
    uint16_t runCount = 0;
    uint8_t fill = 0;
};

inline Bytes GameFileFixture_Pattern(size_t size, uint8_t seed = 0)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = (uint8_t)(i * 7 + seed + (i >> 8));
    return bytes;
}

// Raw deflate (windowBits -15, as zip stores it) or gzip (windowBits 31).
inline Bytes GameFileFixture_Deflate(const Bytes &data, int windowBits)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, (uLong)data.size()) + 64);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline Bytes GameFileFixture_Gzip(const Bytes &data)
{
    return GameFileFixture_Deflate(data, 31);
}

inline void GameFileFixture_Le16(Bytes *out, uint32_t v)
{
    out->push_back((uint8_t)v);
    out->push_back((uint8_t)(v >> 8));
}

inline void GameFileFixture_Le32(Bytes *out, uint32_t v)
{
    GameFileFixture_Le16(out, v & 0xFFFF);
    GameFileFixture_Le16(out, v >> 16);
}

inline Bytes GameFileFixture_Zip(const std::vector<ZipMemberSpec> &members)
{
    Bytes out, central;
    for (const ZipMemberSpec &m : members) {
        Bytes payload = m.deflate ? GameFileFixture_Deflate(m.data, -15) : m.data;
        uint32_t crc = (uint32_t)crc32(0, m.data.data(), (uInt)m.data.size());
        if (m.declaredCrc >= 0)
            crc = (uint32_t)m.declaredCrc;
        uint32_t size = m.declaredSize >= 0 ? (uint32_t)m.declaredSize : (uint32_t)m.data.size();
        uint32_t packed = m.declaredCompressed >= 0 ? (uint32_t)m.declaredCompressed
                                                    : (uint32_t)payload.size();
        uint32_t localOffset = (uint32_t)out.size();
        uint16_t method = m.deflate ? 8 : 0;

        GameFileFixture_Le32(&out, 0x04034B50);
        GameFileFixture_Le16(&out, 20);       // version needed
        GameFileFixture_Le16(&out, 0);        // flags
        GameFileFixture_Le16(&out, method);
        GameFileFixture_Le16(&out, 0);        // time
        GameFileFixture_Le16(&out, 0x21);     // date: 1980-01-01
        GameFileFixture_Le32(&out, crc);
        GameFileFixture_Le32(&out, packed);
        GameFileFixture_Le32(&out, size);
        GameFileFixture_Le16(&out, (uint32_t)m.name.size());
        GameFileFixture_Le16(&out, 0);        // extra length
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), payload.begin(), payload.end());

        GameFileFixture_Le32(&central, 0x02014B50);
        GameFileFixture_Le16(&central, 20);   // version made by
        GameFileFixture_Le16(&central, 20);
        GameFileFixture_Le16(&central, 0);
        GameFileFixture_Le16(&central, method);
        GameFileFixture_Le16(&central, 0);
        GameFileFixture_Le16(&central, 0x21);
        GameFileFixture_Le32(&central, crc);
        GameFileFixture_Le32(&central, packed);
        GameFileFixture_Le32(&central, size);
        GameFileFixture_Le16(&central, (uint32_t)m.name.size());
        GameFileFixture_Le16(&central, 0);    // extra
        GameFileFixture_Le16(&central, 0);    // comment
        GameFileFixture_Le16(&central, 0);    // disk
        GameFileFixture_Le16(&central, 0);    // internal attributes
        GameFileFixture_Le32(&central, 0);    // external attributes
        GameFileFixture_Le32(&central, localOffset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    uint32_t centralOffset = (uint32_t)out.size();
    out.insert(out.end(), central.begin(), central.end());
    GameFileFixture_Le32(&out, 0x06054B50);
    GameFileFixture_Le16(&out, 0);
    GameFileFixture_Le16(&out, 0);
    GameFileFixture_Le16(&out, (uint32_t)members.size());
    GameFileFixture_Le16(&out, (uint32_t)members.size());
    GameFileFixture_Le32(&out, (uint32_t)central.size());
    GameFileFixture_Le32(&out, centralOffset);
    GameFileFixture_Le16(&out, 0);            // comment length
    return out;
}

// "PATCH", the records, and "EOF" unless withEof is 0.
inline Bytes GameFileFixture_Ips(const std::vector<IpsRecordSpec> &records, int withEof = 1)
{
    Bytes out = { 'P', 'A', 'T', 'C', 'H' };
    for (const IpsRecordSpec &r : records) {
        out.push_back((uint8_t)(r.offset >> 16));
        out.push_back((uint8_t)(r.offset >> 8));
        out.push_back((uint8_t)r.offset);
        uint32_t length = r.run ? 0 : (uint32_t)r.data.size();
        out.push_back((uint8_t)(length >> 8));
        out.push_back((uint8_t)length);
        if (r.run) {
            out.push_back((uint8_t)(r.runCount >> 8));
            out.push_back((uint8_t)r.runCount);
            out.push_back(r.fill);
        } else {
            out.insert(out.end(), r.data.begin(), r.data.end());
        }
    }
    if (withEof) {
        out.push_back('E');
        out.push_back('O');
        out.push_back('F');
    }
    return out;
}
