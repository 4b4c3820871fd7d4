// Video capture into AVI files: the recorder (start, frames, sound, stop) and the RIFF
// writer underneath it, with the extended (OpenDML) layout beyond the first RIFF.
#include "frontend/avi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat_ui.h"

uint32_t aviRiffLimitBytes = 0x40000000u;
uint64_t aviFailWritesPast;

// Super index entries reserved in each stream header: one per RIFF, so a capture of
// 1 GiB RIFFs can reach 256 GiB before it has to stop.
constexpr int AVI_SUPER_INDEX_ENTRIES = 256;
constexpr uint32_t AVI_SUPER_INDEX_BYTES = 24 + 16 * AVI_SUPER_INDEX_ENTRIES;
constexpr uint32_t AVI_DMLH_BYTES = 248;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
// Sound gathered between two pictures becomes one chunk; a slowed-down run that writes
// much more than a frame's worth flushes earlier.
constexpr size_t AVI_AUDIO_FLUSH_BYTES = 65536;

// One chunk of the movi list, for the indexes.
struct AviChunk {
    uint64_t position;                       // of its 8-byte header
    uint32_t size;                           // of its data
    uint8_t stream;                          // 0 video, 1 sound
};

// One closed RIFF's standard index chunk of one stream.
struct AviSuperEntry {
    uint64_t position;                       // of the "ix##" chunk
    uint32_t size;                           // the whole chunk, header included
    uint32_t duration;                       // frames (video) or samples (sound)
};

// The capture running (null when none). The counts are those of what lies on the disk.
struct AviRecorder {
    int active;
    int framesPerSecond;
    int timeScale;
    int videoOn;
    uint8_t bitmapHeader[40];
    int audioOn;
    uint8_t waveFormat[18];
    int blockAlign;
    uint32_t frameIndex;                     // frames written
    uint32_t audioPosition;                  // samples written
    int firstLine, endLine;
    std::vector<uint8_t> frameBuffer;        // 8-byte chunk header + one converted frame
    std::vector<uint8_t> audioPending;       // sound waiting for the next picture
    uint32_t maxAudioChunk;

    SafeFile *file;
    int fd;
    uint32_t headerBytes;                    // RIFF header, hdrl and the movi list header
    uint64_t end;                            // where the next chunk goes
    uint64_t lastSynced;                     // written back to the disk up to here

    // The RIFF being written: the first ("AVI ") or an "AVIX".
    int riffCount;                           // RIFFs begun
    uint64_t riffStart;                      // its "RIFF" header
    uint64_t moviStart;                      // its movi "LIST" header
    std::vector<AviChunk> chunks;            // its chunks
    bool riffClosed;                         // its indexes and sizes are written
    bool firstClosed;                        // the first RIFF is closed, with these:
    uint32_t firstRiffSize, firstMoviSize, firstRiffFrames;
    std::vector<AviSuperEntry> superIndex[2];
    uint32_t riffFrames;                     // video frames of the RIFF being written
};

// What a write of the capture came to.
enum AviWrite {
    AVI_FAILED = 0,                          // the disk refused it
    AVI_OK = 1,
    AVI_FULL = -1,                           // the super indexes have no room for more RIFFs
};

static AviRecorder *aviRecorder;

// ---- Writing ----------------------------------------------------------------------------

static void Avi_Put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Bytes of a header or an index being built.
struct AviBytes {
    std::vector<uint8_t> data;
};

static void Avi_FourCc(AviBytes *out, const char *cc)
{
    out->data.insert(out->data.end(), cc, cc + 4);
}

static void Avi_U16(AviBytes *out, uint32_t v)
{
    out->data.push_back(uint8_t(v));
    out->data.push_back(uint8_t(v >> 8));
}

static void Avi_U32(AviBytes *out, uint32_t v)
{
    uint8_t bytes[4];
    Mem_WriteLe32(bytes, v);
    out->data.insert(out->data.end(), bytes, bytes + 4);
}

static void Avi_U64(AviBytes *out, uint64_t v)
{
    Avi_U32(out, uint32_t(v));
    Avi_U32(out, uint32_t(v >> 32));
}

static void Avi_Raw(AviBytes *out, const uint8_t *bytes, size_t n)
{
    out->data.insert(out->data.end(), bytes, bytes + n);
}

static void Avi_Zeros(AviBytes *out, size_t n)
{
    out->data.insert(out->data.end(), n, 0);
}

// Starts a chunk or a list; returns where its size goes, which Avi_EndChunk fills.
static size_t Avi_BeginChunk(AviBytes *out, const char *cc)
{
    Avi_FourCc(out, cc);
    Avi_U32(out, 0);
    return out->data.size() - 4;
}

static void Avi_EndChunk(AviBytes *out, size_t sizeAt)
{
    Mem_WriteLe32(&out->data[sizeAt], uint32_t(out->data.size() - sizeAt - 4));
}

// Writes all of the bytes at the offset. The injected failure stops at its offset as a
// full disk does: what fits is written, the rest is refused.
static bool Avi_WriteAt(AviRecorder *rec, uint64_t offset, const uint8_t *data, size_t size)
{
    size_t allowed = size;
    if (aviFailWritesPast)
        allowed = offset >= aviFailWritesPast ? 0
                  : aviFailWritesPast - offset < size ? size_t(aviFailWritesPast - offset)
                                                      : size;
    while (allowed > 0) {
        ssize_t n = pwrite(rec->fd, data, allowed, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        offset += uint64_t(n);
        size -= size_t(n);
        allowed -= size_t(n);
    }
    return size == 0;
}

// The bytes the indexes of the RIFF being written take when it is closed with this many
// chunks: an "ix##" chunk per stream (extended), idx1 in the first RIFF.
static uint64_t Avi_IndexBytes(const AviRecorder *rec, size_t chunks, bool extended)
{
    uint64_t bytes = 0;
    if (extended)
        bytes += uint64_t(rec->audioOn ? 2 : 1) * 32 + chunks * 8;
    if (rec->riffCount == 1)
        bytes += 8 + chunks * 16;
    return bytes;
}

// hdrl with every count as it stands, and the super indexes once a second RIFF exists
// (until then their room is JUNK, and the file is a plain AVI).
static void Avi_BuildHeader(const AviRecorder *rec, AviBytes *out)
{
    uint32_t imageSize = Mem_ReadLe32(rec->bitmapHeader + 20);
    uint32_t height = uint32_t(rec->endLine - rec->firstLine);
    bool extended = rec->riffCount > 1;
    int streams = rec->audioOn ? 2 : 1;

    Avi_FourCc(out, "RIFF");
    Avi_U32(out, 0);                             // Avi_WriteHeader fills the sizes
    Avi_FourCc(out, "AVI ");
    size_t hdrl = Avi_BeginChunk(out, "LIST");
    Avi_FourCc(out, "hdrl");
    size_t avih = Avi_BeginChunk(out, "avih");
    Avi_U32(out, 1000000u / uint32_t(rec->framesPerSecond));
    uint32_t bytesPerSecond = (imageSize + 8) * uint32_t(rec->framesPerSecond);
    if (rec->audioOn)
        bytesPerSecond += Mem_ReadLe32(rec->waveFormat + 8);
    Avi_U32(out, bytesPerSecond);
    Avi_U32(out, 0);                             // padding granularity
    Avi_U32(out, AVIF_HASINDEX | AVIF_ISINTERLEAVED);
    // The frames of the first RIFF: readers of the plain layout see those alone; the
    // whole count is in dmlh and in the stream header.
    Avi_U32(out, rec->firstClosed ? rec->firstRiffFrames : rec->frameIndex);
    Avi_U32(out, 0);                             // initial frames
    Avi_U32(out, uint32_t(streams));
    Avi_U32(out, imageSize + 8);
    Avi_U32(out, 256);
    Avi_U32(out, height);
    Avi_Zeros(out, 16);
    Avi_EndChunk(out, avih);

    for (int stream = 0; stream < streams; stream++) {
        size_t strl = Avi_BeginChunk(out, "LIST");
        Avi_FourCc(out, "strl");
        size_t strh = Avi_BeginChunk(out, "strh");
        if (stream == 0) {
            Avi_FourCc(out, "vids");
            Avi_FourCc(out, "DIB ");
            Avi_U32(out, 0);                     // flags
            Avi_U32(out, 0);                     // priority, language
            Avi_U32(out, 0);                     // initial frames
            Avi_U32(out, uint32_t(rec->timeScale));
            Avi_U32(out, uint32_t(rec->framesPerSecond));
            Avi_U32(out, 0);                     // start
            Avi_U32(out, rec->frameIndex);       // length
            Avi_U32(out, imageSize);             // suggested buffer size
            Avi_U32(out, 0xFFFFFFFFu);           // default quality
            Avi_U32(out, 0);                     // sample size: one frame a sample
            Avi_U16(out, 0);                     // the frame rectangle
            Avi_U16(out, 0);
            Avi_U16(out, 256);
            Avi_U16(out, height);
        } else {
            Avi_FourCc(out, "auds");
            Avi_U32(out, 0);                     // handler
            Avi_U32(out, 0);
            Avi_U32(out, 0);
            Avi_U32(out, 1);                     // initial frames
            Avi_U32(out, uint32_t(rec->blockAlign));
            Avi_U32(out, Mem_ReadLe32(rec->waveFormat + 8));
            Avi_U32(out, 0);
            Avi_U32(out, rec->audioPosition);    // length in samples
            Avi_U32(out, rec->maxAudioChunk);
            Avi_U32(out, 0xFFFFFFFFu);
            Avi_U32(out, uint32_t(rec->blockAlign));
            Avi_Zeros(out, 8);
        }
        Avi_EndChunk(out, strh);
        size_t strf = Avi_BeginChunk(out, "strf");
        if (stream == 0)
            Avi_Raw(out, rec->bitmapHeader, sizeof rec->bitmapHeader);
        else
            Avi_Raw(out, rec->waveFormat, sizeof rec->waveFormat);
        Avi_EndChunk(out, strf);
        if (extended) {
            const std::vector<AviSuperEntry> &entries = rec->superIndex[stream];
            size_t indx = Avi_BeginChunk(out, "indx");
            Avi_U16(out, 4);                     // longs per entry
            out->data.push_back(0);          // sub-type
            out->data.push_back(0);          // an index of indexes
            Avi_U32(out, uint32_t(entries.size()));
            Avi_FourCc(out, stream == 0 ? "00db" : "01wb");
            Avi_Zeros(out, 12);
            for (const AviSuperEntry &entry : entries) {
                Avi_U64(out, entry.position);
                Avi_U32(out, entry.size);
                Avi_U32(out, entry.duration);
            }
            Avi_Zeros(out, size_t(AVI_SUPER_INDEX_ENTRIES - int(entries.size())) * 16);
            Avi_EndChunk(out, indx);
        } else {
            size_t junk = Avi_BeginChunk(out, "JUNK");
            Avi_Zeros(out, AVI_SUPER_INDEX_BYTES);
            Avi_EndChunk(out, junk);
        }
        Avi_EndChunk(out, strl);
    }
    if (extended) {
        size_t odml = Avi_BeginChunk(out, "LIST");
        Avi_FourCc(out, "odml");
        size_t dmlh = Avi_BeginChunk(out, "dmlh");
        Avi_U32(out, rec->frameIndex);           // every frame of every RIFF
        Avi_Zeros(out, AVI_DMLH_BYTES - 4);
        Avi_EndChunk(out, dmlh);
        Avi_EndChunk(out, odml);
    } else {
        size_t junk = Avi_BeginChunk(out, "JUNK");
        Avi_Zeros(out, 4 + 8 + AVI_DMLH_BYTES);
        Avi_EndChunk(out, junk);
    }
    Avi_EndChunk(out, hdrl);
    Avi_FourCc(out, "LIST");
    Avi_U32(out, 0);
    Avi_FourCc(out, "movi");
}

// The first RIFF's header with its sizes: those of its close, or of everything written
// while it is the one being written.
static bool Avi_WriteHeader(AviRecorder *rec)
{
    AviBytes header;
    Avi_BuildHeader(rec, &header);
    rec->headerBytes = uint32_t(header.data.size());
    uint64_t end = rec->end > rec->headerBytes ? rec->end : rec->headerBytes;
    uint32_t riffSize = uint32_t(end - 8);
    uint32_t moviSize = uint32_t(end - (rec->headerBytes - 12) - 8);
    if (rec->firstClosed) {
        riffSize = rec->firstRiffSize;
        moviSize = rec->firstMoviSize;
    }
    Mem_WriteLe32(&header.data[4], riffSize);
    Mem_WriteLe32(&header.data[rec->headerBytes - 8], moviSize);
    return Avi_WriteAt(rec, 0, header.data.data(), header.data.size());
}

// The sizes of the "AVIX" RIFF being written: its movi list up to moviEnd, the RIFF up
// to riffEnd.
static bool Avi_WriteRiffSizes(AviRecorder *rec, uint64_t moviEnd, uint64_t riffEnd)
{
    uint8_t word[4];
    Mem_WriteLe32(word, uint32_t(riffEnd - rec->riffStart - 8));
    if (!Avi_WriteAt(rec, rec->riffStart + 4, word, 4))
        return false;
    Mem_WriteLe32(word, uint32_t(moviEnd - rec->moviStart - 8));
    return Avi_WriteAt(rec, rec->moviStart + 4, word, 4);
}

// Counts and sizes refreshed, so that the file as it stands reads.
static bool Avi_Refresh(AviRecorder *rec)
{
    if (!Avi_WriteHeader(rec))
        return false;
    if (rec->riffCount > 1 && !Avi_WriteRiffSizes(rec, rec->end, rec->end))
        return false;
    // Start writing back what piled up, without waiting for it: the sync at the stop then
    // has little left to do, and the page cache never holds minutes of video.
    if (rec->end > rec->lastSynced) {
        sync_file_range(rec->fd, off_t(rec->lastSynced), off_t(rec->end - rec->lastSynced),
                        SYNC_FILE_RANGE_WRITE);
        rec->lastSynced = rec->end;
    }
    return true;
}

// Closes the RIFF being written at the end: its standard indexes (extended) inside its
// movi list, idx1 after the first RIFF's movi list, its sizes. On failure everything is
// as before the call (the bytes past the end mean nothing).
static bool Avi_CloseRiff(AviRecorder *rec, bool extended)
{
    uint64_t start = rec->end;
    size_t entriesBefore[2] = { rec->superIndex[0].size(), rec->superIndex[1].size() };
    bool ok = true;
    if (extended) {
        if (rec->superIndex[0].size() >= size_t(AVI_SUPER_INDEX_ENTRIES))
            return false;
        for (int stream = 0; ok && stream < (rec->audioOn ? 2 : 1); stream++) {
            uint32_t entries = 0, duration = 0;
            for (const AviChunk &chunk : rec->chunks)
                if (chunk.stream == stream) {
                    entries++;
                    duration += stream == 0 ? 1 : chunk.size / uint32_t(rec->blockAlign);
                }
            AviBytes ix;
            size_t at = Avi_BeginChunk(&ix, stream == 0 ? "ix00" : "ix01");
            Avi_U16(&ix, 2);                       // longs per entry
            ix.data.push_back(0);            // sub-type
            ix.data.push_back(1);            // an index of chunks
            Avi_U32(&ix, entries);
            Avi_FourCc(&ix, stream == 0 ? "00db" : "01wb");
            Avi_U64(&ix, rec->riffStart);          // the base of the offsets
            Avi_U32(&ix, 0);
            for (const AviChunk &chunk : rec->chunks) {
                if (chunk.stream != stream)
                    continue;
                Avi_U32(&ix, uint32_t(chunk.position + 8 - rec->riffStart));
                Avi_U32(&ix, chunk.size);          // bit 31 clear: every chunk is a key frame
            }
            Avi_EndChunk(&ix, at);
            ok = Avi_WriteAt(rec, rec->end, ix.data.data(), ix.data.size());
            if (ok) {
                rec->superIndex[stream].push_back(
                    { rec->end, uint32_t(ix.data.size()), duration });
                rec->end += ix.data.size();
            }
        }
    }
    uint64_t moviEnd = rec->end;
    if (ok && rec->riffCount == 1) {
        AviBytes idx1;
        size_t at = Avi_BeginChunk(&idx1, "idx1");
        for (const AviChunk &chunk : rec->chunks) {
            Avi_FourCc(&idx1, chunk.stream == 0 ? "00db" : "01wb");
            Avi_U32(&idx1, AVIIF_KEYFRAME);
            Avi_U32(&idx1, uint32_t(chunk.position - (rec->moviStart + 8)));
            Avi_U32(&idx1, chunk.size);
        }
        Avi_EndChunk(&idx1, at);
        ok = Avi_WriteAt(rec, rec->end, idx1.data.data(), idx1.data.size());
        if (ok) {
            rec->end += idx1.data.size();
            rec->firstClosed = true;
            rec->firstRiffSize = uint32_t(rec->end - 8);
            rec->firstMoviSize = uint32_t(moviEnd - rec->moviStart - 8);
            rec->firstRiffFrames = rec->riffFrames;
        }
    }
    if (ok && rec->riffCount > 1)
        ok = Avi_WriteRiffSizes(rec, moviEnd, rec->end);
    if (ok) {
        rec->riffClosed = true;
        return true;
    }
    rec->end = start;
    rec->firstClosed = false;
    rec->superIndex[0].resize(entriesBefore[0]);
    rec->superIndex[1].resize(entriesBefore[1]);
    return false;
}

// Begins an "AVIX" RIFF with its movi list at the end.
static bool Avi_OpenRiff(AviRecorder *rec)
{
    AviBytes head;
    Avi_FourCc(&head, "RIFF");
    Avi_U32(&head, 4 + 12);
    Avi_FourCc(&head, "AVIX");
    Avi_FourCc(&head, "LIST");
    Avi_U32(&head, 4);
    Avi_FourCc(&head, "movi");
    if (!Avi_WriteAt(rec, rec->end, head.data.data(), head.data.size()))
        return false;
    rec->riffCount++;
    rec->riffStart = rec->end;
    rec->moviStart = rec->end + 12;
    rec->end += head.data.size();
    rec->chunks.clear();
    rec->riffFrames = 0;
    rec->riffClosed = false;
    return true;
}

// Appends one chunk to the movi list, going on in a new RIFF first when this one would
// pass the limit with its indexes. chunk: 8 bytes of room for the header, the data, and
// one more byte for the pad of an odd size.
static AviWrite Avi_WriteChunk(AviRecorder *rec, int stream, uint8_t *chunk, uint32_t size)
{
    uint64_t total = 8 + uint64_t(size) + (size & 1);
    uint64_t riffBytes = rec->end + total - rec->riffStart +
                         Avi_IndexBytes(rec, rec->chunks.size() + 1, true);
    if (!rec->chunks.empty() && riffBytes > aviRiffLimitBytes) {
        if (rec->riffCount >= AVI_SUPER_INDEX_ENTRIES)
            return AVI_FULL;
        if (!Avi_CloseRiff(rec, true) || !Avi_OpenRiff(rec) || !Avi_WriteHeader(rec))
            return AVI_FAILED;
    }
    std::memcpy(chunk, stream == 0 ? "00db" : "01wb", 4);
    Mem_WriteLe32(chunk + 4, size);
    if (size & 1)
        chunk[8 + size] = 0;
    if (!Avi_WriteAt(rec, rec->end, chunk, size_t(total)))
        return AVI_FAILED;
    rec->chunks.push_back({ rec->end, size, uint8_t(stream) });
    rec->end += total;
    if (stream == 0) {
        rec->frameIndex++;
        rec->riffFrames++;
    } else {
        rec->audioPosition += size / uint32_t(rec->blockAlign);
        if (size > rec->maxAudioChunk)
            rec->maxAudioChunk = size;
    }
    return AVI_OK;
}

// The sound gathered since the last picture, as one chunk.
static AviWrite Avi_FlushAudio(AviRecorder *rec)
{
    if (!rec->audioOn || rec->audioPending.size() <= 8)
        return AVI_OK;
    uint32_t size = uint32_t(rec->audioPending.size() - 8);
    rec->audioPending.push_back(0);          // room for a pad byte
    AviWrite result = Avi_WriteChunk(rec, 1, rec->audioPending.data(), size);
    rec->audioPending.resize(8);
    return result;
}

// ---- Ending -----------------------------------------------------------------------------

static void Avi_Release(AviRecorder *rec)
{
    if (rec->file)
        SafeFile_Abort(rec->file);
    delete rec;
}

// Writes the indexes and the final sizes and gives the file its name. When the disk has
// no room for the indexes, chunks are given up from the end until the room they took
// holds the indexes twice over, and the file ends there. False: nothing could be saved,
// the temporary file is gone and the old file stays.
static bool Avi_Complete(AviRecorder *rec)
{
    bool extended = rec->riffCount > 1;
    for (int attempt = 0; attempt < 2; attempt++) {
        // A partial chunk of a failed write lies past the end: it goes first.
        if (ftruncate(rec->fd, off_t(rec->end)) != 0)
            break;
        if ((rec->riffClosed || Avi_CloseRiff(rec, extended)) && Avi_WriteHeader(rec) &&
            ftruncate(rec->fd, off_t(rec->end)) == 0) {
            SafeFile *file = rec->file;
            rec->file = nullptr;
            return SafeFile_Commit(file) == 1;
        }
        if (rec->riffClosed)
            break;                           // the header itself could not be written
        uint64_t need = 2 * Avi_IndexBytes(rec, rec->chunks.size(), extended) + 4096;
        uint64_t last = rec->end;
        while (!rec->chunks.empty() && last - rec->end < need) {
            const AviChunk &chunk = rec->chunks.back();
            if (chunk.stream == 0) {
                rec->frameIndex--;
                rec->riffFrames--;
            } else {
                rec->audioPosition -= chunk.size / uint32_t(rec->blockAlign);
            }
            rec->end = chunk.position;
            rec->chunks.pop_back();
        }
    }
    SafeFile_Abort(rec->file);
    rec->file = nullptr;
    return false;
}

static void Avi_ReportWriteError(void)
{
    hostServices.MsgLog_Error("Error writing AVI file");
}

// A write failed, or the file reached the most its indexes can describe: the capture
// ends here and the file keeps what was captured.
static void Avi_EndOnError(void)
{
    AviRecorder *rec = aviRecorder;
    aviRecorder = nullptr;
    Avi_Complete(rec);
    Avi_Release(rec);
    Avi_ReportWriteError();
    Video_ShowMessage("AVI recording ended.");
}

int Avi_Stop(void)
{
    AviRecorder *rec = aviRecorder;
    if (!rec)
        return 1;
    aviRecorder = nullptr;
    bool soundKept = Avi_FlushAudio(rec) == AVI_OK;
    bool saved = Avi_Complete(rec);
    Avi_Release(rec);
    if (!soundKept || !saved)
        Avi_ReportWriteError();
    Video_ShowMessage("AVI recording ended.");
    return soundKept && saved ? 1 : 0;
}

// ---- Starting ---------------------------------------------------------------------------

int Avi_StartCapture(const char *path, const AviSetup *setup)
{
    Avi_Stop();
    if (!path || !*path || !setup || setup->firstLine < 0 || setup->endLine > 240 ||
        setup->endLine <= setup->firstLine ||
        (setup->soundRate && setup->soundBits != 8 && setup->soundBits != 16)) {
        Avi_ReportWriteError();
        return 0;
    }
    // The temporary file beside the target shows that the folder can be written.
    SafeFile *file = SafeFile_Begin(path);
    if (!file) {
        Avi_ReportWriteError();
        return 0;
    }
    AviRecorder *rec = new AviRecorder();
    rec->file = file;
    rec->fd = fileno(SafeFile_Stream(file));
    rec->framesPerSecond = setup->pal ? 50 : 60;
    rec->timeScale = 1;
    rec->firstLine = setup->firstLine;
    rec->endLine = setup->endLine;
    int height = rec->endLine - rec->firstLine;
    rec->frameBuffer.assign(8 + size_t(height) * 1024, 0);

    int codec = PLAT_CODEC_FULL_FRAMES;
    if (!PlatUi_ChooseVideoCodec(&codec) || codec != PLAT_CODEC_FULL_FRAMES) {
        Avi_Release(rec);                    // cancelled: the old file stays as it was
        return 0;
    }

    uint8_t *bmp = rec->bitmapHeader;
    Mem_WriteLe32(bmp, 40);
    Mem_WriteLe32(bmp + 4, 256);
    Mem_WriteLe32(bmp + 8, uint32_t(height));  // positive: rows stored bottom-up
    Avi_Put16(bmp + 12, 1);
    Avi_Put16(bmp + 14, 32);
    Mem_WriteLe32(bmp + 16, 0);              // uncompressed RGB
    Mem_WriteLe32(bmp + 20, uint32_t(height) * 1024);
    std::memset(bmp + 24, 0, 16);
    rec->videoOn = 1;
    if (setup->soundRate > 0) {
        rec->blockAlign = setup->soundBits / 8;
        uint8_t *wave = rec->waveFormat;
        Avi_Put16(wave, 1);                  // PCM
        Avi_Put16(wave + 2, 1);              // mono
        Mem_WriteLe32(wave + 4, uint32_t(setup->soundRate));
        Mem_WriteLe32(wave + 8, uint32_t(setup->soundRate * rec->blockAlign));
        Avi_Put16(wave + 12, uint32_t(rec->blockAlign));
        Avi_Put16(wave + 14, uint32_t(setup->soundBits));
        Avi_Put16(wave + 16, 0);
        rec->audioOn = 1;
        rec->audioPending.assign(8, 0);
    }
    rec->riffCount = 1;
    if (!Avi_WriteHeader(rec)) {
        Avi_Release(rec);
        Avi_ReportWriteError();
        return 0;
    }
    rec->moviStart = rec->headerBytes - 12;
    rec->end = rec->headerBytes;
    rec->frameIndex = 0;
    rec->audioPosition = 0;
    rec->active = 1;
    aviRecorder = rec;
    Video_ShowMessage("AVI recording started.");
    return 1;
}

int Avi_Start(const char *path)
{
    AviSetup setup = {};
    int first = 0, last = 239;
    setup.pal = Core_GetRenderedLines(&first, &last) ? 1 : 0;
    setup.firstLine = first;
    setup.endLine = last + 1;
    if (soundon && soundState.open) {
        setup.soundRate = soundrate;
        setup.soundBits = soundState.sampleShift ? 16 : 8;
    }
    return Avi_StartCapture(path, &setup);
}

int Avi_IsRecording(void)
{
    return aviRecorder != nullptr;
}

// ---- Frames and sound -------------------------------------------------------------------

void Avi_WriteVideoFrame(const uint8_t *frameBuffer)
{
    AviRecorder *rec = aviRecorder;
    if (!rec || !rec->active || !frameBuffer)
        return;
    // The colours of this frame, in the file's byte order: blue, green, red, 0.
    uint32_t colour[256];
    for (int i = 0; i < 256; i++) {
        uint8_t r = 0, g = 0, b = 0;
        hostServices.Display_GetPaletteEntry(uint8_t(i), &r, &g, &b);
        uint8_t bytes[4] = { b, g, r, 0 };
        std::memcpy(&colour[i], bytes, 4);
    }
    uint8_t *pixels = rec->frameBuffer.data() + 8;
    for (int i = rec->firstLine; i < rec->endLine; i++) {
        uint8_t *row = pixels + size_t(rec->endLine - 1 - i) * 1024;
        const uint8_t *line = frameBuffer + i * 256;
        for (int j = 0; j < 256; j++)
            std::memcpy(row + j * 4, &colour[line[j]], 4);
    }
    uint32_t imageSize = uint32_t(rec->frameBuffer.size() - 8);
    if (Avi_FlushAudio(rec) != AVI_OK ||
        Avi_WriteChunk(rec, 0, rec->frameBuffer.data(), imageSize) != AVI_OK ||
        (rec->frameIndex % uint32_t(rec->framesPerSecond) == 0 && !Avi_Refresh(rec)))
        Avi_EndOnError();
}

void Avi_WriteAudio(const void *data, int count, int sampleBytes)
{
    AviRecorder *rec = aviRecorder;
    if (!rec || !rec->active || !rec->audioOn || !data || count <= 0 ||
        (sampleBytes != 1 && sampleBytes != 2))
        return;
    const uint8_t *in = (const uint8_t *)data;
    std::vector<uint8_t> &out = rec->audioPending;
    if (sampleBytes == rec->blockAlign) {
        out.insert(out.end(), in, in + size_t(count) * size_t(sampleBytes));
    } else if (sampleBytes == 1) {
        for (int i = 0; i < count; i++) {
            out.push_back(0);
            out.push_back(uint8_t(in[i] ^ 0x80));
        }
    } else {
        for (int i = 0; i < count; i++)
            out.push_back(uint8_t(in[2 * i + 1] ^ 0x80));
    }
    if (out.size() >= AVI_AUDIO_FLUSH_BYTES && Avi_FlushAudio(rec) != AVI_OK)
        Avi_EndOnError();
}

// ---- Commands ---------------------------------------------------------------------------

void Command_RecordAviAs(void)
{
    static const PlatFileFilter filters[] = {
        { "AVI Files (*.avi)", "*.avi" },
    };
    Snd_Silence();
    PlatFileDlgSpec spec = {};
    spec.save = true;
    spec.filters = filters;
    spec.filterCount = 1;
    spec.defExt = "avi";
    spec.overwritePrompt = true;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[261] = "";
    if (PlatUi_FileDialog(&spec, path, sizeof path))
        Avi_Start(path);
}

void Command_StopAvi(void)
{
    Avi_Stop();
}
