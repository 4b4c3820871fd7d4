// Minimal body until this module is built.
#include "drivers/common/hqx.h"

int Hq2x_BuildTables(void) { return 1; }
void Hq2x_FreeTables(void) {}
int Hq3x_BuildTables(void) { return 1; }
void Hq3x_FreeTables(void) {}
void Hq2x_Scale(const uint16_t *, uint32_t *, int, int, int) {}
void Hq3x_Scale(const uint16_t *, uint32_t *, int, int, int) {}
