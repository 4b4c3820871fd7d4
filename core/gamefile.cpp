/*
 * Answers the game-file calls with fixed results and does no file work beyond closing a patch
 * stream: opening and loading yield null, reads and writes a count of 0, and seek, tell and size
 * -1.
 */
#include "core/gamefile.h"

// Bodies follow.
GameFile *GameFile_Open(const char *, const char *, const char *, const char *) { return nullptr; }
size_t GameFile_Read(void *, size_t, size_t, GameFile *) { return 0; }
size_t GameFile_Write(const void *, size_t, size_t, GameFile *) { return 0; }
int GameFile_Seek(GameFile *, long, int) { return -1; }
long GameFile_Tell(GameFile *) { return -1; }
void GameFile_Rewind(GameFile *) {}
int GameFile_ReadLe16(uint16_t *, GameFile *) { return 0; }
int GameFile_ReadLe32(uint32_t *, GameFile *) { return 0; }
int GameFile_GetByte(GameFile *) { return -1; }
long GameFile_Size(GameFile *) { return -1; }
int GameFile_IsZip(GameFile *) { return 0; }
int GameFile_Close(GameFile *) { return 1; }
MemBuffer *MemBuffer_Load(void *, int32_t) { return nullptr; }
void MemBuffer_Free(MemBuffer *) {}
// Takes over the patch stream and closes it, so the caller must not use it afterwards; null is
// accepted.
void Ips_Apply(FILE *patchStream, MemBuffer *) { if (patchStream) fclose(patchStream); }
