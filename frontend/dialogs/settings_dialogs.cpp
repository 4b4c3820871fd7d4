// The settings dialogs.
// Minimal body until this module is built.
#include "frontend/dialogs/settings_dialogs.h"

#include "core/ppu/ppu.h"
#include "frontend/app.h"
#include "frontend/settings.h"

#include <initializer_list>

void VideoDlg_ApplyEmulationOptions(void)
{
    Ppu_SetSpriteLimit(eoptions & EOPT_NO_SPRITE_LIMIT);
    Main_ApplyRenderedLines();
}

void Timing_ApplyPriority(void)
{
    Main_SetThreadPriority();
}

void VideoDlg_FixScaling(int heightLeads)
{
    double mx = winsizemulx, my = winsizemuly;
    double &aw = saspectw987, &ah = saspecth987;
    if (!(mx == mx) || !(my == my)) {        // not a number: back to the plain size
        mx = my = 1.0;
    }
    if (eoptions & EOPT_FORCE_ASPECT) {
        if (aw < 0.01)
            aw = 0.01;
        if (ah < 0.01)
            ah = 0.01;
        // An extreme ratio falls back to 1:1.
        if (aw / ah > 100)
            ah = aw;
        if (ah / aw > 100)
            aw = ah;
        if (aw / ah < 0.1)
            ah = aw;
        if (ah / aw < 0.1)
            aw = ah;
        if (heightLeads)
            mx = my * 240 / 256 * 4 / 3 * ah / aw;
        else
            my = mx * 256 / 240 * 3 / 4 * aw / ah;
    }
    if (winspecial != 0) {
        double m = winspecial == 1 || winspecial == 2 ? 2 : 3;
        if (mx < m) {
            if (eoptions & EOPT_FORCE_ASPECT)
                my = my * m / mx;
            mx = m;
        }
        if (my < m) {
            if (eoptions & EOPT_FORCE_ASPECT)
                mx = mx * m / my;
            my = m;
        }
    }
    if (mx < 0.1)
        mx = 0.1;
    if (my < 0.1)
        my = 0.1;
    if (eoptions & EOPT_INTEGER_SCALE) {
        for (double *v : { &mx, &my }) {
            long t = (long)(*v * 2);         // halves go up
            *v = (double)(t / 2 + t % 2);
            if (*v == 0)
                *v = 1;
        }
    }
    if (mx > 100)
        mx = 100;
    if (my > 100)
        my = 100;
    winsizemulx = mx;
    winsizemuly = my;
}
