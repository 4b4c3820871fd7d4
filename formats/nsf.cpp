// Minimal body until this module is built.
#include "formats/nsf.h"

void Nsf_FrameNmi(void)
{
}
