// Minimal body until this module is built.
#include "boards/nsf.h"

void Nsf_FrameNmi(void)
{
}
