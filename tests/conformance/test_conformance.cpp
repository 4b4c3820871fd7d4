// The public test programs of ../shared/testroms/, run through the headless runner and
// compared with one table of expected results. A row is a pass, or an expected failure
// with the result it fails with today and the behaviour of this system that explains
// it; the test fails when that result changes, and says so when a row starts passing.
// Rows skip with a message when the folder is absent.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "core/host.h"
#include "tools/romrun/romrun.h"

// Runs each table row's program once and judges it by one kind of evidence: a status byte, a
// zero-page byte, a frame hash or an error message. The row's kind sets the run options and then
// picks the check: refused boards are settled first, then a jam fails the row, then pictures are
// compared, and the rest become a number held against a pass value. The checks read the run's
// result, except that refusals are looked up in the host's global error list. A separate test at
// the end compares a processor trace with a reference log line by line.
enum ConformanceVia {
    // The run may end as soon as the program reports, and a program that reports nothing within
    // its frames fails the row even when a failure is expected.
    P6000,                                   // $6000 status, 0 = passed
    P6000R,                                  // the same, pressing reset when $81 asks for it
    // Such a program has no status that could end the run early, so the byte is read after the
    // row's frames have run. Any value but 1 counts as a failure.
    PF8,                                     // zero page $F8, 1 = passed
    PF0,                                     // zero page $F0, 1 = passed
    // The hash is the whole test: `failsWith` is not looked at, and `expect` changes only the
    // wording of the failure message.
    SCREEN,                                  // result on screen only: the frame hash of a
                                             // picture judged by eye (stored in `hash`)
    REFUSED,                                 // no board for its mapper: every power-on shows
                                             // the error in `reason`, and nothing runs
};
// XFAIL is strict: the row must fail, and with the recorded number. A program that starts passing
// therefore fails its row until the table is updated.
enum ConformanceExpect { PASS, XFAIL };

// Rows are filled in by position, so a new field belongs at the end with a default value, as
// `hash` has. Put in the middle, it would shift the values of the existing rows.
struct ConformanceRow {
    const char *path;                        // under testroms/
    ConformanceVia via;
    // For SCREEN rows this is part of the expected result, because the hash is taken from the last
    // frame: another count may catch another picture.
    int frames;                              // the most frames it may take
    ConformanceExpect expect;
    // Must differ from the pass value of the row's kind, which is 0 for $6000 results and 1 for
    // the zero-page ones, since an expected failure is also checked against that. SCREEN and
    // REFUSED rows leave it at 0 and it isn't read.
    int failsWith;                           // XFAIL: the result it gives today
    // In REFUSED rows this is data rather than explanation: it is the exact error text the test
    // searches for.
    const char *reason;                      // XFAIL: the behaviour that explains it
    bool pal;                                // run as PAL
    // A SCREEN row left at 0 fails and prints the hash it got as 16 hex digits, ready to be copied
    // here once the picture has been looked at.
    uint64_t hash = 0;                       // SCREEN: the last frame's hash
};

// The behaviours of this system that explain the expected failures.
static const char LENGTH_28[] = "length table entry 14 is 28 (the console's is 26)";
// On the console, only a $4017 write with bit 6 set clears the flag. The three programs that check
// this, one of them run as PAL, all stop with result 6.
static const char FRAME_IRQ_4017[] = "every $4017 write clears the frame-IRQ flag and restarts at step 1";
// The rows sharing this reason fail with 2, 3 or 5, because the number is each program's own code
// and not a property of the cause. The length-halt timing program passes in its NTSC form and
// fails in its PAL form.
static const char NO_JITTER[] = "no clock jitter: sound timing is instruction-granular";
// On the console the flag is set at the end of a sample only while the sample interrupt is
// enabled.
static const char DMC_FLAG[] = "the sample IRQ flag is set at the end of a sample even while disabled";
// The console's four-step sequence lasts about 29,830 cycles and raises its interrupt at the end.
// 7457 is about a quarter of that, so here the first interrupt comes after a single step.
static const char FIRST_IRQ[] = "the first frame IRQ comes about 7457 cycles after power or reset";
// The console takes 513 or 514 cycles for sprite DMA, depending on the cycle it starts in, and a
// sample fetch that lands on a register read can repeat the read. The companion program that
// writes $2007 during sample fetches passes.
static const char DMA_PLAIN[] = "sprite DMA costs exactly 512 cycles and sample fetches never re-read "
                                "the register the processor reads";

// An NTSC frame has 341 x 262 = 89,342 dots, and the console drops one on odd frames only while
// rendering is on. Programs that time frames with rendering off therefore see the vertical blank
// drift by a dot every second frame.
static const char ODD_DOT[] = "the odd-frame dot is skipped also with rendering off";
// The console does both at dot 1, so each change here is one dot early, a third of an NTSC
// processor cycle. The slices matter more, since a polling loop can't see a flag change inside
// one.
static const char SLICES[] = "VBL set at dot 0 of line 241 and cleared at dot 0 of the pre-render "
                             "line; flags seen only between CPU slices";
// At three dots per processor cycle on NTSC, 12 dots are 4 cycles, which programs that measure the
// interrupt to the instruction can notice.
static const char NMI_DOTS[] = "NMI 12 dots after the flag; flags seen only between CPU slices";
// On the console, a $2002 read at the moment the flag is set can return it clear and cancel both
// the flag and the NMI for that frame. Programs that step a read across that moment expect the
// gap.
static const char NO_SUPPRESSION[] = "no suppression by a $2002 read at VBL start";
// With a bus conflict the ROM byte at the written address is ANDed with the value: writing 3 over
// a ROM byte of 1 would select 1, while here it selects 3. This is why each submapper 2 row has
// the same hash as the submapper 0 and 1 rows of its program.
static const char NO_CONFLICTS[] = "the discrete boards model no bus conflicts: the written value "
                                   "is used as it is";
// A program that reads sprite memory back through $2004 gets the last value on the register bus
// instead of the stored byte, so checks built on such reads fail whatever the writes did.
static const char OAM_LATCH[] = "$2004 reads return the I/O latch";
// The table shows the folding: both submapper rows for mapper 23 share one hash, and so do both
// for mapper 25.
static const char VRC_FOLDED[] = "the VRC2/VRC4 boards answer on the ORed address lines of every wiring "
                                 "of their mapper number, whatever the submapper, and count their IRQ "
                                 "only through the scanline prescaler (no cycle mode)";

// The rows with this reason stop at different numbers, from 2 to 14, according to the check that
// first needs an A12 clock. The row for the latch of 0 has its own text because a second
// difference is involved.
static const char MMC3_LINES[] = "the MMC3's IRQ counter is clocked once per rendered line by the "
                                 "frame loop, never by A12 changes through $2006 or $2007";

// Mappers without a board (Action 53 and the 4 KiB PRG board): the error every power-on
// shows.
static const char NO_MAPPER_28[] = "iNES mapper #28 is not supported at all.";
// Compared character for character with the errors the host recorded, so rewording the loader's
// message breaks the REFUSED rows even though the board is still refused.
static const char NO_MAPPER_31[] = "iNES mapper #31 is not supported at all.";

// clang-format off
static const ConformanceRow ConformanceTable[] = {
    // path under testroms/                                                  via    frames expect failsWith reason
    // ---- processor ----
    { "nes-test-roms/instr_test-v5/rom_singles/01-basics.nes",               P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/02-implied.nes",              P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/03-immediate.nes",            P6000,  3600, XFAIL, 1,
      "ANE and LXA ($8B, $AB) use the constant $EE", false },
    { "nes-test-roms/instr_test-v5/rom_singles/04-zero_page.nes",            P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/05-zp_xy.nes",                P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/06-absolute.nes",             P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/07-abs_xy.nes",               P6000,  3600, XFAIL, 1,
      "SHY and SHX ($9C, $9E) store without the page-cross address corruption", false },
    { "nes-test-roms/instr_test-v5/rom_singles/08-ind_x.nes",                P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/09-ind_y.nes",                P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/10-branches.nes",             P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/11-stack.nes",                P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/12-jmp_jsr.nes",              P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/13-rts.nes",                  P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/14-rti.nes",                  P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/15-brk.nes",                  P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_test-v5/rom_singles/16-special.nes",              P6000,  3600, PASS,  0, "", false },
    // the same tests built as NSF files, played by the NSF player
    { "nes-test-roms/nes_instr_test_nsf/01-implied.nsf",                     P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/nes_instr_test_nsf/02-immediate.nsf",                   P6000,  3600, XFAIL, 1,
      "ANE and LXA ($8B, $AB) use the constant $EE", false },
    { "nes-test-roms/nes_instr_test_nsf/03-zero_page.nsf",                   P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/nes_instr_test_nsf/04-zp_xy.nsf",                       P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/nes_instr_test_nsf/05-absolute.nsf",                    P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/nes_instr_test_nsf/06-abs_xy.nsf",                      P6000,  3600, XFAIL, 1,
      "SHY and SHX ($9C, $9E) store without the page-cross address corruption", false },
    { "nes-test-roms/nes_instr_test_nsf/07-ind_x.nsf",                       P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_timing/rom_singles/1-instr_timing.nes",           P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/instr_timing/rom_singles/2-branch_timing.nes",          P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/branch_timing_tests/1.Branch_Basics.nes",               PF8,    1800, PASS,  0, "", false },
    { "nes-test-roms/branch_timing_tests/2.Backward_Branch.nes",             PF8,    1800, PASS,  0, "", false },
    { "nes-test-roms/branch_timing_tests/3.Forward_Branch.nes",              PF8,    1800, PASS,  0, "", false },
    { "nes-test-roms/cpu_interrupts_v2/rom_singles/1-cli_latency.nes",       P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes",       P6000,  3600, XFAIL, 1,
      "interrupts are polled once per instruction, at the opcode fetch", false },
    { "nes-test-roms/cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes",       P6000,  3600, XFAIL, 1,
      "interrupts are polled once per instruction, at the opcode fetch", false },
    { "nes-test-roms/cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes",       P6000,  3600, XFAIL, 1,
      "interrupts are polled once per instruction; sprite DMA costs exactly 512 cycles", false },
    { "nes-test-roms/cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", P6000,  3600, XFAIL, 1,
      "interrupts are polled once per instruction, at the opcode fetch", false },
    { "nes-test-roms/cpu_reset/ram_after_reset.nes",                         P6000R, 3600, PASS,  0, "", false },
    { "nes-test-roms/cpu_reset/registers.nes",                               P6000R, 3600, XFAIL, 2,
      "reset leaves S as it was (0 after power-on) and forces P to $04", false },
    { "nes-test-roms/instr_timing/instr_timing.nes",                        P6000,  3600, PASS,  0, "", false },  // MMC1
    // ---- picture unit ----
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes",           P6000,  3600, XFAIL, 7, ODD_DOT, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes",         P6000,  3600, XFAIL, 1, SLICES, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes",       P6000,  3600, XFAIL, 1, ODD_DOT, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/04-nmi_control.nes",          P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes",           P6000,  3600, XFAIL, 1, NMI_DOTS, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/06-suppression.nes",          P6000,  3600, XFAIL, 1, NO_SUPPRESSION, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes",        P6000,  3600, XFAIL, 1, NMI_DOTS, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes",       P6000,  3600, XFAIL, 1, NMI_DOTS, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes",      P6000,  3600, XFAIL, 2, ODD_DOT, false },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes",      P6000,  3600, XFAIL, 2, ODD_DOT, false },
    { "nes-test-roms/ppu_vbl_nmi/ppu_vbl_nmi.nes",                         P6000,  3600, XFAIL, 1, ODD_DOT, false },  // MMC1
    { "nes-test-roms/oam_read/oam_read.nes",                               P6000,  3600, XFAIL, 1, OAM_LATCH, false },
    { "nes-test-roms/ppu_open_bus/ppu_open_bus.nes",                       P6000,  3600, XFAIL, 3, "no open-bus decay", false },
    { "nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_oam.nes",           P6000,  3600, XFAIL, 2, OAM_LATCH, false },
    { "nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_ppumem.nes",        P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/01.basics.nes",           PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/02.alignment.nes",        PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/03.corners.nes",          PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/04.flip.nes",             PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/05.left_clip.nes",        PF8,   400,  XFAIL, 3,
      "the sprite-0 hit ignores sprite clipping", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/06.right_edge.nes",       PF8,   400,  XFAIL, 2,
      "the sprite-0 hit hits at x=255", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/07.screen_bottom.nes",    PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/08.double_height.nes",    PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes",    PF8,   400,  XFAIL, 2,
      "a register read catches up to the end of its instruction (cycles are charged at the "
      "opcode fetch); flags seen only between CPU slices", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/10.timing_order.nes",     PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/11.edge_timing.nes",      PF8,   400,  XFAIL, 3,
      "the sprite-0 hit hits at x=255", false },
    { "nes-test-roms/sprite_overflow_tests/1.Basics.nes",                  PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_overflow_tests/2.Details.nes",                 PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/sprite_overflow_tests/3.Timing.nes",                  PF8,   400,  XFAIL, 2,
      "overflow set at dot 256 in one go; flags seen only between CPU slices", false },
    { "nes-test-roms/sprite_overflow_tests/4.Obscure.nes",                 PF8,   400,  XFAIL, 2,
      "overflow without the diagonal-scan bug", false },
    { "nes-test-roms/sprite_overflow_tests/5.Emulator.nes",                PF8,   400,  PASS,  0, "", false },
    { "nes-test-roms/vbl_nmi_timing/1.frame_basics.nes",                   PF8,   400,  XFAIL, 6, ODD_DOT, false },
    { "nes-test-roms/vbl_nmi_timing/2.vbl_timing.nes",                     PF8,   400,  XFAIL, 8, NO_SUPPRESSION, false },
    { "nes-test-roms/vbl_nmi_timing/3.even_odd_frames.nes",                PF8,   400,  XFAIL, 2, ODD_DOT, false },
    { "nes-test-roms/vbl_nmi_timing/4.vbl_clear_timing.nes",               PF8,   400,  XFAIL, 4, ODD_DOT, false },
    { "nes-test-roms/vbl_nmi_timing/5.nmi_suppression.nes",                PF8,   400,  XFAIL, 3, NO_SUPPRESSION, false },
    { "nes-test-roms/vbl_nmi_timing/6.nmi_disable.nes",                    PF8,   400,  XFAIL, 3, NMI_DOTS, false },
    { "nes-test-roms/vbl_nmi_timing/7.nmi_timing.nes",                     PF8,   400,  XFAIL, 2, NMI_DOTS, false },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/palette_ram.nes",        PF0,   400,  XFAIL, 3,
      "palette RAM is never readable", false },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/power_up_palette.nes",   PF0,   400,  XFAIL, 2,
      "palette RAM is cleared at power-on (the test compares one console's power-up palette)", false },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/sprite_ram.nes",         PF0,   400,  XFAIL, 2,
      "$2004 reads return the I/O latch; the OAM write-counter quirk", false },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/vbl_clear_time.nes",     PF0,   400,  PASS,  0, "", false },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/vram_access.nes",        PF0,   400,  PASS,  0, "", false },
    // ---- sound unit ----
    { "nes-test-roms/apu_test/rom_singles/1-len_ctr.nes",                    P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/apu_test/rom_singles/2-len_table.nes",                  P6000,  3600, XFAIL, 1, LENGTH_28, false },
    { "nes-test-roms/apu_test/rom_singles/3-irq_flag.nes",                   P6000,  3600, XFAIL, 6, FRAME_IRQ_4017, false },
    { "nes-test-roms/apu_test/rom_singles/4-jitter.nes",                     P6000,  3600, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/apu_test/rom_singles/5-len_timing.nes",                 P6000,  3600, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/apu_test/rom_singles/6-irq_flag_timing.nes",            P6000,  3600, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/apu_test/rom_singles/7-dmc_basics.nes",                 P6000,  3600, XFAIL, 8, DMC_FLAG, false },
    { "nes-test-roms/apu_test/rom_singles/8-dmc_rates.nes",                  P6000,  3600, PASS,  0, "", false },
    { "nes-test-roms/apu_test/apu_test.nes",                                 P6000,  3600, XFAIL, 1, LENGTH_28, false },  // MMC1
    { "nes-test-roms/blargg_apu_2005.07.30/01.len_ctr.nes",                  PF0,    1800, PASS,  0, "", false },
    { "nes-test-roms/blargg_apu_2005.07.30/02.len_table.nes",                PF0,    1800, XFAIL, 2, LENGTH_28, false },
    { "nes-test-roms/blargg_apu_2005.07.30/03.irq_flag.nes",                 PF0,    1800, XFAIL, 6, FRAME_IRQ_4017, false },
    { "nes-test-roms/blargg_apu_2005.07.30/04.clock_jitter.nes",             PF0,    1800, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/blargg_apu_2005.07.30/05.len_timing_mode0.nes",         PF0,    1800, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/blargg_apu_2005.07.30/06.len_timing_mode1.nes",         PF0,    1800, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/blargg_apu_2005.07.30/07.irq_flag_timing.nes",          PF0,    1800, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/blargg_apu_2005.07.30/08.irq_timing.nes",               PF0,    1800, XFAIL, 2, NO_JITTER, false },
    { "nes-test-roms/blargg_apu_2005.07.30/09.reset_timing.nes",             PF0,    1800, XFAIL, 3, FIRST_IRQ, false },
    { "nes-test-roms/blargg_apu_2005.07.30/10.len_halt_timing.nes",          PF0,    1800, PASS,  0, "", false },
    { "nes-test-roms/blargg_apu_2005.07.30/11.len_reload_timing.nes",        PF0,    1800, XFAIL, 5, NO_JITTER, false },
    { "nes-test-roms/pal_apu_tests/01.len_ctr.nes",                          PF8,    1800, PASS,  0, "", true },
    { "nes-test-roms/pal_apu_tests/02.len_table.nes",                        PF8,    1800, XFAIL, 16, LENGTH_28, true },
    { "nes-test-roms/pal_apu_tests/03.irq_flag.nes",                         PF8,    1800, XFAIL, 6, FRAME_IRQ_4017, true },
    { "nes-test-roms/pal_apu_tests/04.clock_jitter.nes",                     PF8,    1800, XFAIL, 2, NO_JITTER, true },
    { "nes-test-roms/pal_apu_tests/05.len_timing_mode0.nes",                 PF8,    1800, XFAIL, 2, NO_JITTER, true },
    { "nes-test-roms/pal_apu_tests/06.len_timing_mode1.nes",                 PF8,    1800, XFAIL, 2, NO_JITTER, true },
    { "nes-test-roms/pal_apu_tests/07.irq_flag_timing.nes",                  PF8,    1800, XFAIL, 2, NO_JITTER, true },
    { "nes-test-roms/pal_apu_tests/08.irq_timing.nes",                       PF8,    1800, XFAIL, 3, NO_JITTER, true },
    { "nes-test-roms/pal_apu_tests/10.len_halt_timing.nes",                  PF8,    1800, XFAIL, 2, NO_JITTER, true },
    { "nes-test-roms/pal_apu_tests/11.len_reload_timing.nes",                PF8,    1800, XFAIL, 2, NO_JITTER, true },
    { "nes-test-roms/dmc_dma_during_read4/dma_2007_read.nes",                SCREEN,  600, XFAIL, 0, DMA_PLAIN, false,
      0xfc1c350949028e8full },   // "11 22" five times, CRC 498C5C5F
    { "nes-test-roms/dmc_dma_during_read4/dma_2007_write.nes",               SCREEN,  600, PASS,  0, "", false,
      0x66cfb86edd52abf2ull },   // the program prints "Passed"
    { "nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes",             P6000,  3600, XFAIL, 1, DMA_PLAIN, false },
    { "nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma_512.nes",         P6000,  3600, XFAIL, 1, DMA_PLAIN, false },
    // ---- boards (result on screen; the hash is of a picture checked by eye) ----
    { "nes-test-roms/holydiverbatman/M0_P32K_C8K_V.nes",                     SCREEN,  600, PASS,  0, "", false,
      0x6b027bf4d72b41efull },   // "066 G*ROM ... DETAILED TEST RESULT: 0000"
    { "nes-test-roms/holydiverbatman/M2_P128K_V.nes",                        SCREEN,  600, PASS,  0, "", false,
      0x7048a09be43be0bfull },   // "002 UNROM 128K PRG ROM ... 0000"
    { "nes-test-roms/holydiverbatman/M3_P32K_C32K_H.nes",                    SCREEN,  600, PASS,  0, "", false,
      0x6f0a1364b246f4ddull },   // "066 CNROM 32K CHR ROM OK ... 0000"
    { "nes-test-roms/holydiverbatman/M7_P128K.nes",                          SCREEN,  600, PASS,  0, "", false,
      0xf18478eac331d807ull },   // "007 A*ROM 128K PRG ROM ... 0000"
    { "nes-test-roms/holydiverbatman/M9_P128K_C64K.nes",                     SCREEN,  600, PASS,  0, "", false,
      0xbfc8bf3637661947ull },   // "009 PNROM (MMC2) ... 64K CHR ROM OK ... 0000"
    { "nes-test-roms/holydiverbatman/M10_P128K_C64K_W8K.nes",                SCREEN,  600, PASS,  0, "", false,
      0xa96177d0e8d4d3fdull },   // "010 F*ROM (MMC4) ... 64K CHR ROM OK ... 0000"
    { "nes-test-roms/holydiverbatman/M66_P64K_C16K_V.nes",                   SCREEN,  600, XFAIL, 0,
      "mapper 66 takes writes to $6000-$7FFF as register writes too (its RAM test switches "
      "banks)", false, 0xeba2cf9d6d9ce325ull },
    { "nes-test-roms/2_test/2_test_0.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0x0d7be128fd4e845aull },   // submapper 0: any bus-conflict result
    { "nes-test-roms/2_test/2_test_1.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0x0d7be128fd4e845aull },   // "BUS CONFLICTS: NONE", submapper 1
    { "nes-test-roms/2_test/2_test_2.nes",                                   SCREEN,  600, XFAIL, 0, NO_CONFLICTS, false,
      0x0d7be128fd4e845aull },
    { "nes-test-roms/3_test/3_test_0.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0xf8a656cacddfc21full },
    { "nes-test-roms/3_test/3_test_1.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0xf8a656cacddfc21full },
    { "nes-test-roms/3_test/3_test_2.nes",                                   SCREEN,  600, XFAIL, 0, NO_CONFLICTS, false,
      0xf8a656cacddfc21full },
    { "nes-test-roms/7_test/7_test_0.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0x0d4c7ed124c34bebull },
    { "nes-test-roms/7_test/7_test_1.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0x0d4c7ed124c34bebull },
    { "nes-test-roms/7_test/7_test_2.nes",                                   SCREEN,  600, XFAIL, 0, NO_CONFLICTS, false,
      0x0d4c7ed124c34bebull },
    { "nes-test-roms/m22chrbankingtest/0-127.nes",                           SCREEN, 2045, PASS,  0, "", false,
      0x62e097d1adcae711ull },   // "127", the last bank, after 000-126 in order, 16 frames each
    { "nes-test-roms/vrctest/vrctest21s1.nes",                               SCREEN,  600, XFAIL, 0, VRC_FOLDED, false,
      0xfb114bca8fdb5ab4ull },   // "ASIC: VRC4  PCB: LEGACY EMU  MAPPER: 21"
    { "nes-test-roms/vrctest/vrctest22.nes",                                 SCREEN,  600, XFAIL, 0, VRC_FOLDED, false,
      0x88d3854e52032a22ull },   // "ASIC: ???  PCB: ???  MAPPER: 22"
    { "nes-test-roms/vrctest/vrctest23s1.nes",                               SCREEN,  600, XFAIL, 0, VRC_FOLDED, false,
      0x32e921afa167fbd8ull },   // "ASIC: VRC4  PCB: ???  MAPPER: ??"
    { "nes-test-roms/vrctest/vrctest23s2.nes",                               SCREEN,  600, XFAIL, 0, VRC_FOLDED, false,
      0x32e921afa167fbd8ull },   // the same picture as submapper 1
    { "nes-test-roms/vrctest/vrctest25s1.nes",                               SCREEN,  600, XFAIL, 0, VRC_FOLDED, false,
      0x4628a31a4bf815acull },   // "ASIC: VRC4  PCB: LEGACY EMU  MAPPER: 25"
    { "nes-test-roms/vrctest/vrctest25s2.nes",                               SCREEN,  600, XFAIL, 0, VRC_FOLDED, false,
      0x4628a31a4bf815acull },   // the same picture as submapper 1
    { "nes-test-roms/bntest/bntest_aorom.nes",                               SCREEN,  600, PASS,  0, "", false,
      0xe5342dd8b1b81b6cull },   // "Accessible PRG banks: 0123456789ABCDEF"
    { "nes-test-roms/bntest/bntest_h.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0xabb442d173081f14ull },
    { "nes-test-roms/bntest/bntest_v.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0x82f18253c1c7eaccull },
    { "nes-test-roms/fme7acktest-r1/fme7acktest.nes",                        SCREEN,  300, XFAIL, 0,
      "all three FME-7 IRQ registers acknowledge: every one of the six ways shows \"Acked\" "
      "(a PowerPak acknowledges only $0D=$00 and $0D=$80)", false, 0xaeedc401252c17eeull },

    { "nes-test-roms/holydiverbatman/M1_P128K.nes",                          SCREEN,  600, XFAIL, 0,
      "MMC1 work RAM is disabled by $E000 bit 4 only; SNROM's $A000 bit 4 does not disable it "
      "(detailed result 4000)", false, 0x2e091239d9a99b25ull },
    { "nes-test-roms/holydiverbatman/M1_P128K_C128K.nes",                    SCREEN,  600, PASS,  0, "", false,
      0x17c0aa117399bc47ull },   // "001 SKROM (MMC1) ... 128K CHR ROM OK ... 0000"
    { "nes-test-roms/holydiverbatman/M1_P128K_C32K_S8K.nes",                 SCREEN,  600, PASS,  0, "", false,
      0x15b573b1e6cccf0dull },   // "001 SJROM (MMC1) ... 0000" (no battery file yet)
    { "nes-test-roms/holydiverbatman/M1_P128K_C32K_W8K.nes",                 SCREEN,  600, PASS,  0, "", false,
      0x15b573b1e6cccf0dull },
    { "nes-test-roms/holydiverbatman/M1_P512K_S8K.nes",                      SCREEN,  600, PASS,  0, "", false,
      0x82d1b7c7b3bd07cfull },   // "001 SUROM (MMC1) 512K PRG ROM ... 0000"
    { "nes-test-roms/holydiverbatman/M4_P128K.nes",                          SCREEN,  600, XFAIL, 0,
      "the MMC3's work RAM is always readable and writable: $A001 is stored, not obeyed "
      "(detailed result 2000)", false, 0xdbc75c93fb6cc4cfull },
    { "nes-test-roms/serom/serom.nes",                                       SCREEN,  600, XFAIL, 0,
      "a mapper-1 image is a plain MMC1: its PRG modes switch 16 KiB halves also on a 32 KiB "
      "board (NES 2.0 submappers are not read)", false, 0xda22f6c23f8889f5ull },
    { "nes-test-roms/scrolltest/scroll.nes",                                 SCREEN,  600, PASS,  0, "", false,
      0x50fde8503a555e7aull },   // MMC1: the tile field and "MULTIDIRECTIONAL SCROLLING TEST"
    { "nes-test-roms/mmc3_test_2/rom_singles/1-clocking.nes",                P6000,  3600, XFAIL, 3, MMC3_LINES, false },
    { "nes-test-roms/mmc3_test_2/rom_singles/2-details.nes",                 P6000,  3600, XFAIL, 2, MMC3_LINES, false },
    { "nes-test-roms/mmc3_test_2/rom_singles/3-A12_clocking.nes",            P6000,  3600, XFAIL, 4, MMC3_LINES, false },
    { "nes-test-roms/mmc3_test_2/rom_singles/4-scanline_timing.nes",         P6000,  3600, XFAIL, 14, MMC3_LINES, false },
    { "nes-test-roms/mmc3_test_2/rom_singles/5-MMC3.nes",                    P6000,  3600, XFAIL, 2,
      "a latch of 0 fires once, not at every clock; the counter is never clocked through $2006", false },
    { "nes-test-roms/mmc3_test_2/rom_singles/6-MMC3_alt.nes",                P6000,  3600, XFAIL, 2, MMC3_LINES, false },
    // ---- MMC5 (no readme for the first two: the hash is of a picture checked by eye) ----
    { "nes-test-roms/mmc5test/mmc5test.nes",                                 SCREEN,  600, PASS,  0, "", false,
      0x925579ecef427e35ull },   // blue field in a border; below the IRQ line the second nametable's 0-9
    { "nes-test-roms/exram/mmc5exram.nes",                                   SCREEN,  600, PASS,  0, "", false,
      0x6023bb7b09466287ull },   // the text with the copper bars drawn by code running in ExRAM
    { "nes-test-roms/mmc5ramsize/mmc5ramsize_s_ines1.nes",                   SCREEN,  600, PASS,  0, "", false,
      0x38ee7587cde9c9aeull },   // $5113 = 0-3 bank 00, 4-7 $FF: 8 KiB
    { "nes-test-roms/mmc5ramsize/mmc5ramsize_u_ines1.nes",                   SCREEN,  600, PASS,  0, "", false,
      0x38ee7587cde9c9aeull },   // the same 8 KiB
    { "nes-test-roms/mmc5ramsize/mmc5ramsize_s_ines2_8.nes",                 SCREEN,  600, PASS,  0, "", false,
      0x38ee7587cde9c9aeull },   // the same 8 KiB, as its header says
    { "nes-test-roms/mmc5ramsize/mmc5ramsize_u_ines2_8.nes",                 SCREEN,  600, PASS,  0, "", false,
      0x38ee7587cde9c9aeull },
    { "nes-test-roms/mmc5ramsize/mmc5ramsize_s_ines2_64.nes",                SCREEN,  600, XFAIL, 0,
      "iNES 2.0 RAM sizes are not read: mapper 5 gets the work RAM of its CRC-32 (8 KiB here)", false,
      0x38ee7587cde9c9aeull },
    { "nes-test-roms/mmc5ramsize/mmc5ramsize_u_ines2_0.nes",                 SCREEN,  600, XFAIL, 0,
      "iNES 2.0 RAM sizes are not read: mapper 5 gets the work RAM of its CRC-32 (8 KiB here)", false,
      0x38ee7587cde9c9aeull },
    // A sound test without a picture (black screen): the APU square, then the MMC5 square,
    // both at full volume. Measured here: RMS 1810 and 2857, the MMC5 square 4.0 dB louder.
    { "nes-audio-tests/db_mmc5.nes",                                         SCREEN,  600, PASS,  0, "", false,
      0xf98fc7f59816d325ull },

    { "nes-test-roms/vrc6test/vrc6test24.nes",                               SCREEN,  600, XFAIL, 0,
      "VRC6 $B003 arranges the name tables only by the values 0, 4, 8 and 12 (vertical, "
      "horizontal, one-screen low and high) from the console's own memory, never from the CHR "
      "registers: the screen shows \"Test Failed: 00 09 80 81\"", false, 0xe474b28ac51e3969ull },
    // ---- boards this system does not have ----
    { "nes-test-roms/test28/test28.nes",                                     REFUSED,  10, XFAIL, 0, NO_MAPPER_28, false },
    { "nes-test-roms/holydiverbatman/M28_P512K.nes",                         REFUSED,  10, XFAIL, 0, NO_MAPPER_28, false },
    { "homebrew-games/streemerz/Streemerz_bundle.nes",                       REFUSED,  10, XFAIL, 0, NO_MAPPER_28, false },
    { "nes-test-roms/31_test/31_test_16.nes",                                REFUSED,  10, XFAIL, 0, NO_MAPPER_31, false },
    { "nes-test-roms/31_test/31_test_64.nes",                                REFUSED,  10, XFAIL, 0, NO_MAPPER_31, false },
    { "nes-test-roms/31_test/31_test_128.nes",                               REFUSED,  10, XFAIL, 0, NO_MAPPER_31, false },
    { "nes-test-roms/31_test/31_test_512.nes",                               REFUSED,  10, XFAIL, 0, NO_MAPPER_31, false },

    // ---- multicarts (the menu checked by eye; starting a game and the reset are in
    // test_homebrew.cpp) ----
    { "homebrew-games/31in1realgame-multicart/31in1realgame-multicart.nes", SCREEN, 200, PASS, 0, "", false,
      0x0965e51841b9caf9ull },   // mapper 113: the menu, "SGT.HELMET'S COMMANDOW!" first, "PAGE 1"
};
// clang-format on

static std::string Conformance_Name(const testing::TestParamInfo<ConformanceRow> &info)
{
    // The generated name becomes part of the test's name, where only letters, digits and
    // underscores are allowed and duplicates are rejected.
    std::string name = info.param.path;
    // Only the first folder is dropped, so programs with the same file name in different suites
    // stay apart. With no slash, `find` gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    size_t slash = name.find('/');
    name = name.substr(slash + 1);
    // For example, "nes-test-roms/apu_test/rom_singles/1-len_ctr.nes" ends as
    // "apu_test_rom_singles_1_len_ctr_nes". Two paths that differ only in punctuation would
    // collide here. The cast is needed because `isalnum` is undefined for negative values, which a
    // plain char can hold.
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Failure messages name the row by its path rather than by its bytes.
void PrintTo(const ConformanceRow &row, std::ostream *out)
{
    *out << row.path;
}

// Holds no state: a row's options and result are locals of the test body.
class Conformance : public testing::TestWithParam<ConformanceRow> {};

// The order of the checks matters. Each early return settles a kind of row for which the later
// steps have no meaning, and the ASSERTs stop the test before it reads a result that was never
// produced.
TEST_P(Conformance, MatchesTheExpectedResult)
{
    const ConformanceRow &row = GetParam();
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(row.path);
    // A folder that is there but lacks this program also skips, so a partial copy of the
    // collection still gives a useful run.
    if (path.empty())
        GTEST_SKIP() << row.path << " is not in the public test folder";

    RomRunOptions options;
    options.game = path;
    options.frames = row.frames;
    // Stopping at the result keeps most $6000 rows far below their frame limit. The other kinds
    // have no such signal and are run for their frames, which SCREEN rows need in order to reach
    // the same last frame each time.
    options.untilResult = row.via == P6000 || row.via == P6000R;
    // Kept to its own kind, so that a plain P6000 program asking for a reset doesn't get one and
    // can't pass by it.
    options.resetOnRequest = row.via == P6000R;
    options.pal = row.pal;
    RomRunResult run = RomRun_Run(options);
    // REFUSED rows must get past this too: a missing board shows up as a power-on error and not as
    // a failed load.
    ASSERT_TRUE(run.loaded) << run.error;
    // Comes before the jam check and the result checks, because with no board nothing ran and
    // neither would mean anything.
    if (row.via == REFUSED) {
        // Searches the whole list, so other errors before or after the expected one don't matter.
        // The elements are compared with the reason by content, not by pointer.
        EXPECT_NE(std::find(headlessHost.errors.begin(), headlessHost.errors.end(), row.reason),
                  headlessHost.errors.end())
            << "no \"" << row.reason << "\" at power-on: if a board now takes it, give it its own row";
        return;
    }
    // A jammed processor leaves old memory and a frozen picture behind, and comparing those could
    // look like a result. This applies to expected failures as well: none of them may fail by
    // jamming.
    ASSERT_FALSE(run.jammed) << "the processor jammed after " << run.frames << " frames";

    // Both expectations use the same comparison. An XFAIL row stores the hash of the picture that
    // shows the failure, so any change, for better or worse, makes the row fail and asks for a new
    // look.
    if (row.via == SCREEN) {
        // 16 hex digits and the terminator need 17 bytes.
        char hash[20];
        // The cast matches `%llx` on platforms where `uint64_t` is unsigned long. Zero padding
        // keeps the text in the form the table uses.
        std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)run.frameHash);
        EXPECT_EQ(run.frameHash, row.hash)
            << "the picture changed (frame_hash " << hash << "): look at it with romrun " << path
            << " --frames " << row.frames << " --frame-out shot.png"
            << (row.expect == XFAIL ? "; if it now passes, make it a pass row" : "");
        return;
    }
    // Left unset here because each path through the switch either assigns both or leaves the test.
    int result, passValue;
    // Brings the three numeric sources to one pair, the value found and the value that means
    // passed, so that the comparison below needn't know where the number came from.
    switch (row.via) {
    case PF8:
        result = run.zpF8;
        passValue = 1;
        break;
    case PF0:
        result = run.zpF0;
        passValue = 1;
        break;
    case SCREEN:
    // Takes P6000 and P6000R. SCREEN and REFUSED rows have already returned, so they don't reach
    // the switch.
    default:
        // Without this, a program that never reported could be read as status 0, which is the pass
        // value. The ASSERT leaves the test before `status` is used.
        ASSERT_TRUE(run.hasResult) << "no $6000 result after " << run.frames << " frames";
        result = run.status;
        passValue = 0;
        break;
    }
    // Rebuilds the run as a command line from the options used above, so an option added there
    // needs its switch here too. A PAL zero-page row, for instance, gives "romrun <path>
    // --max-frames 1800 --pal".
    std::string command = "romrun " + path +
                          (options.untilResult ? " --until-result" : "") +
                          (options.resetOnRequest ? " --reset-on-request" : "") +
                          " --max-frames " + std::to_string(row.frames) + (row.pal ? " --pal" : "");
    if (row.expect == PASS) {
        EXPECT_EQ(result, passValue) << "text: " << run.text << "\nreproduce: " << command;
    } else {
        // Asked separately so that a new pass is named as such. A row with `failsWith` 8 that now
        // gives 0 fails both checks, and this message tells the reader which edit the table needs.
        EXPECT_NE(result, passValue) << "now passes: make it a pass row";
        // A different failure number is reported as well, since it means the program got further
        // or stopped earlier than before, even though it still fails.
        EXPECT_EQ(result, row.failsWith)
            << "the expected failure (" << row.reason << ") changed; text: " << run.text
            << "\nreproduce: " << command;
    }
}

// Each row is a test of its own, so one failure doesn't hide the rows after it, and a single
// program can be picked with a filter on the generated name.
INSTANTIATE_TEST_SUITE_P(PublicPrograms, Conformance, testing::ValuesIn(ConformanceTable),
                         Conformance_Name);

// nestest in automation mode through the real loader and the runner's trace: every line
// of its log, undocumented opcodes included.
TEST(ConformanceNestest, TraceMatchesTheLogOnEveryLine)
{
    SKIP_WITHOUT_TESTROMS();
    std::string rom = TestRoms_Path("nes-test-roms/nestest/nestest.nes");
    std::string log = TestRoms_Path("nes-test-roms/nestest/nestest.log");
    // Both files are needed, so the absence of either one skips the test.
    if (rom.empty() || log.empty())
        GTEST_SKIP() << "nestest is not in the public test folder";
    // Written to the build directory, which leaves the shared test folder untouched. The file
    // remains after the test and can be compared with the log by hand.
    std::string trace = std::string(TOLV_BINARY_DIR) + "/nestest_trace.txt";
    RomRunOptions options;
    options.game = rom;
    // An instruction takes at most 8 cycles, so the log's 8991 lines need fewer than 72,000, or
    // under three NTSC frames. Twelve leave ample room, and trace lines beyond the end of the log
    // aren't read.
    options.frames = 12;
    // Entering at $C000 instead of the reset vector runs the program's automatic mode, which needs
    // no controller input and is the run the log records.
    options.startPc = 0xC000;
    options.traceFile = trace;
    options.soundRate = 0;
    RomRunResult run = RomRun_Run(options);
    ASSERT_TRUE(run.loaded) << run.error;

    std::ifstream expected(log), actual(trace);
    std::string want, got;
    int line = 0;
    // The log leads and the trace must keep up. The ASSERTs stop at the first difference, because
    // later lines would mostly repeat the same error.
    while (std::getline(expected, want)) {
        line++;
        ASSERT_TRUE(std::getline(actual, got)) << "trace ends before log line " << line;
        // The log may have CRLF line ends. The cycle count is compared up to the end of the line,
        // so a leftover carriage return would make equal counts differ.
        if (!want.empty() && want.back() == '\r')
            want.pop_back();
        // PC and the opcode bytes; the registers; the cycle count (the PPU column is not
        // compared).
        std::string wantRegs = want.substr(want.find("A:"), 25);
        // Taken to the end of the line, so the number is compared with all its digits. A log line
        // without this field makes `substr` throw, which fails the test.
        std::string wantCycles = want.substr(want.find("CYC:"));
        // The fields are searched for separately in the trace, since its columns needn't stand
        // where the log has them.
        size_t regs = got.find("A:"), cycles = got.find("CYC:");
        // Checked before use because `substr` throws when given npos. The ASSERT shows the
        // offending trace line instead.
        ASSERT_NE(regs, std::string::npos) << got;
        ASSERT_NE(cycles, std::string::npos) << got;
        // Four digits of PC, two spaces and up to three opcode bytes make 14 characters, as in
        // "C000  4C F5 C5". The disassembly after them isn't compared, so its style may differ.
        ASSERT_EQ(got.substr(0, 14), want.substr(0, 14)) << "line " << line << "\n" << got;
        // The 25 characters run from A to the end of SP, as in "A:00 X:00 Y:00 P:24 SP:FD". They
        // show the registers before the instruction, so a wrong result appears one line after the
        // instruction that caused it.
        ASSERT_EQ(got.substr(regs, 25), wantRegs) << "line " << line << "\n" << got;
        // The count is a running total, so one wrong instruction timing would put each later line
        // off as well. The first line reported therefore follows the instruction at fault.
        ASSERT_EQ(got.substr(cycles), wantCycles) << "line " << line << "\n" << got;
    }
    // Guards against a log that is empty, cut short or unreadable, for which the loop would end
    // early without a single failed comparison.
    EXPECT_EQ(line, 8991);
    ASSERT_EQ(run.ram.size(), 0u);
}
