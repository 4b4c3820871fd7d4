#pragma once
// Video capture into AVI files: every emulated frame's picture (before the overlays) as
// one uncompressed key frame, and the sound the front end plays, in the same converted
// form, as a PCM stream.
//
// The file is a RIFF AVI (hdrl with avih and a strl per stream, a movi list of "00db"
// video and "01wb" sound chunks, the idx1 index). A capture that would grow its RIFF
// past aviRiffLimitBytes (1 GiB) goes on in further "AVIX" RIFFs, each indexed by
// "ix00"/"ix01" chunks that the super index "indx" of each stream header points at, with
// the total frame count in "odml"/"dmlh": the extended layout every common reader takes.
//
// The capture is written into a temporary file beside the target and renamed over it
// when the capture stops; its header sizes are refreshed about once a second, so the
// temporary file of a run that crashed still reads. Cancelling the codec choice leaves
// an existing file as it was. A write error (a full disk) ends the capture with "Error
// writing AVI file", keeping what was captured up to the last frame that fits with its
// index.
//
// One thread: everything is called from the main loop, the picture from inside the
// frame (host service), the sound from Snd_WriteSamples.

#include <cstdint>

// What a capture records, fixed at its start.
struct AviSetup {
    int firstLine, endLine;                  // console lines firstLine..endLine-1 (0-240)
    int pal;                                 // 50 frames per second, else 60
    int soundRate;                           // Hz; 0: no sound stream
    int soundBits;                           // 8 or 16 (mono PCM)
};

// Press function of "Record AVI As..." and menu 151: a save dialog for the file, then
// Avi_Start.
void Command_RecordAviAs(void);
// "Stop AVI" and menu 152.
void Command_StopAvi(void);

// Starts a capture of the current game: the drawn line range and video system from the
// core, the sound stream when sound is on. A running capture ends first. Asks for the
// codec (the platform's choice: "Full Frames (Uncompressed)"); cancelled: 0 without a
// message, an existing file untouched. 1 when capturing; 0 with "Error writing AVI
// file" reported when the file cannot be made.
int Avi_Start(const char *path);
// Avi_Start with the setup given (the headless runner's way in).
int Avi_StartCapture(const char *path, const AviSetup *setup);
// Ends a running capture: the last sizes and the index are written and the file takes
// its name; then "AVI recording ended." on screen. 1 when a finished file was written
// (or nothing ran), 0 when it could not be completed (reported; the old file stays).
int Avi_Stop(void);
// Non-zero while a capture runs (it enables "Stop AVI").
int Avi_IsRecording(void);

// Host service: one unpaused frame (256 x 240 palette indices, host palette colours).
void Avi_WriteVideoFrame(const uint8_t *frameBuffer);
// count samples of sampleBytes each (1: unsigned 8-bit, 2: signed 16-bit little-endian),
// as written to the sound ring. Converted to the stream's width when the output's width
// changed since the start. Nothing while no sound stream is recorded.
void Avi_WriteAudio(const void *data, int count, int sampleBytes);

// The largest RIFF (and AVIX) the capture writes, in bytes; tests lower it.
extern uint32_t aviRiffLimitBytes;
// Test hook: non-zero makes every write that would reach past this file offset stop
// there and fail, as a full disk does.
extern uint64_t aviFailWritesPast;
