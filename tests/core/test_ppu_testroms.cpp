// The public picture-unit test programs that run on NROM, through the test rig. A row
// is a pass, or an expected failure with the result it fails with today and the
// deliberate difference from the console that causes it. A row whose result changes
// fails; an expected failure that starts passing says so.
#include <gtest/gtest.h>

#include <string>

#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// Says where a program leaves its result and which number means success. The same number reads
// differently by way: 1 is a failure under P6000 but the pass code under PF8 and PF0.
enum Via {
    P6000,                                   // $6000 protocol: 0 passed
    PF8,                                     // code at $00F8 once shown: 1 passed
    PF0,                                     // code at $00F0 once shown: 1 passed
};
// XFAIL demands one exact failure code, so a different failure is reported just as a sudden pass
// is.
enum Expect { PASS, XFAIL };

// One row of the table and the parameter of one test. The path is relative to the test program
// folder, and the strings are literals or constant arrays, so copying a row copies only pointers
// that stay valid.
struct PublicRom {
    const char *path;
    Via via;
    // For P6000 this goes to the rig's wait for a result; for PF8 and PF0 exactly this many frames
    // run before the code is read, so it must be long enough for the program to have stored it.
    int frames;
    Expect expect;
    // Compared only for XFAIL rows. The 0 in PASS rows is a filler, even under PF8 and PF0 where
    // passing is 1.
    int failsWith;
    const char *reason;
};

// Texts of the kept differences.
const char ODD_DOT[] = "the odd-frame dot is skipped also with rendering off";
const char SLICES[] = "VBL set at dot 0 of line 241 and cleared at dot 0 of the pre-render line; "
                      "flags seen only between CPU slices";
// The timing fixtures see the flag from dot 341 and the NMI at dot 353; the 12 dots between are 4
// processor cycles at 3 dots each.
const char NMI_DOTS[] = "NMI 12 dots after the flag; flags seen only between CPU slices";
const char NO_SUPPRESSION[] = "no suppression by a $2002 read at VBL start";
const char OAM_LATCH[] = "$2004 reads return the I/O latch";

// clang-format off
const PublicRom PublicRoms[] = {
    // path under testroms/                                                via    frames expect failsWith reason
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes",           P6000, 900,  XFAIL, 7, ODD_DOT },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes",         P6000, 900,  XFAIL, 1, SLICES },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes",       P6000, 900,  XFAIL, 1, ODD_DOT },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/04-nmi_control.nes",          P6000, 900,  PASS,  0, "" },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/05-nmi_timing.nes",           P6000, 900,  XFAIL, 1, NMI_DOTS },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/06-suppression.nes",          P6000, 900,  XFAIL, 1, NO_SUPPRESSION },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes",        P6000, 900,  XFAIL, 1, NMI_DOTS },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes",       P6000, 900,  XFAIL, 1, NMI_DOTS },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes",      P6000, 900,  XFAIL, 2, ODD_DOT },
    { "nes-test-roms/ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes",      P6000, 900,  XFAIL, 2, ODD_DOT },
    { "nes-test-roms/oam_read/oam_read.nes",                               P6000, 900,  XFAIL, 1, OAM_LATCH },
    { "nes-test-roms/ppu_open_bus/ppu_open_bus.nes",                       P6000, 900,  XFAIL, 3, "no open-bus decay" },
    { "nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_oam.nes",           P6000, 900,  XFAIL, 2, OAM_LATCH },
    { "nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_ppumem.nes",        P6000, 900,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/01.basics.nes",           PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/02.alignment.nes",        PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/03.corners.nes",          PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/04.flip.nes",             PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/05.left_clip.nes",        PF8,   400,  XFAIL, 3,
      "the sprite-0 hit ignores sprite clipping" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/06.right_edge.nes",       PF8,   400,  XFAIL, 2,
      "the sprite-0 hit hits at x=255" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/07.screen_bottom.nes",    PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/08.double_height.nes",    PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/09.timing_basics.nes",    PF8,   400,  XFAIL, 2,
      "a register read catches up to the end of its instruction (cycles are charged at the "
      "opcode fetch); flags seen only between CPU slices" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/10.timing_order.nes",     PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_hit_tests_2005.10.05/11.edge_timing.nes",      PF8,   400,  XFAIL, 3,
      "the sprite-0 hit hits at x=255" },
    { "nes-test-roms/sprite_overflow_tests/1.Basics.nes",                  PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_overflow_tests/2.Details.nes",                 PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/sprite_overflow_tests/3.Timing.nes",                  PF8,   400,  XFAIL, 2,
      "overflow set at dot 256 in one go; flags seen only between CPU slices" },
    { "nes-test-roms/sprite_overflow_tests/4.Obscure.nes",                 PF8,   400,  XFAIL, 2,
      "overflow without the diagonal-scan bug" },
    { "nes-test-roms/sprite_overflow_tests/5.Emulator.nes",                PF8,   400,  PASS,  0, "" },
    { "nes-test-roms/vbl_nmi_timing/1.frame_basics.nes",                   PF8,   400,  XFAIL, 6, ODD_DOT },
    { "nes-test-roms/vbl_nmi_timing/2.vbl_timing.nes",                     PF8,   400,  XFAIL, 8, NO_SUPPRESSION },
    { "nes-test-roms/vbl_nmi_timing/3.even_odd_frames.nes",                PF8,   400,  XFAIL, 2, ODD_DOT },
    { "nes-test-roms/vbl_nmi_timing/4.vbl_clear_timing.nes",               PF8,   400,  XFAIL, 4, ODD_DOT },
    { "nes-test-roms/vbl_nmi_timing/5.nmi_suppression.nes",                PF8,   400,  XFAIL, 3, NO_SUPPRESSION },
    { "nes-test-roms/vbl_nmi_timing/6.nmi_disable.nes",                    PF8,   400,  XFAIL, 3, NMI_DOTS },
    { "nes-test-roms/vbl_nmi_timing/7.nmi_timing.nes",                     PF8,   400,  XFAIL, 2, NMI_DOTS },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/palette_ram.nes",        PF0,   400,  XFAIL, 3,
      "palette RAM is never readable" },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/power_up_palette.nes",   PF0,   400,  XFAIL, 2,
      "palette RAM is cleared at power-on (the test compares one console's power-up palette)" },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/sprite_ram.nes",         PF0,   400,  XFAIL, 2,
      "$2004 reads return the I/O latch; the OAM write-counter quirk" },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/vbl_clear_time.nes",     PF0,   400,  PASS,  0, "" },
    { "nes-test-roms/blargg_ppu_tests_2005.09.15b/vram_access.nes",        PF0,   400,  PASS,  0, "" },
};
// clang-format on

class PpuPublicRom : public testing::TestWithParam<PublicRom> {};

// Loads the row's program, reduces either way of reporting to one code and a text, then judges the
// code against the row.
TEST_P(PpuPublicRom, ResultIsAsRecorded)
{
    SKIP_WITHOUT_TESTROMS();
    const PublicRom &row = GetParam();
    std::string path = TestRoms_Path(row.path);
    // An empty path counts as a missing file. GTEST_SKIP returns here, so one absent program skips
    // its own row and leaves the others running.
    if (path.empty())
        GTEST_SKIP() << row.path << " absent";
    ASSERT_TRUE(TestRig_LoadImage(path)) << row.path;

    int code;
    std::string account;
    // Both branches must set the code and the account, since the checks below use them without
    // knowing which way was taken.
    if (row.via == P6000) {
        TestRigResult result = TestRig_RunUntilResult(row.frames);
        code = result.status;
        account = TestRig_Describe(result);
    } else {
        // Fewer frames than asked for is treated as a jammed processor. The test stops here,
        // because a byte read after an incomplete run would say nothing about the result.
        ASSERT_EQ(TestRig_RunFrames(row.frames), row.frames) << row.path << ": processor jammed";
        code = TestRig_Peek(row.via == PF8 ? 0x00F8 : 0x00F0);
        account = "code " + std::to_string(code);
    }
    // The pass code follows from the way of reporting, not from the row's failsWith.
    const int passCode = (row.via == P6000) ? 0 : 1;
    if (row.expect == PASS) {
        EXPECT_EQ(code, passCode) << row.path << ": " << account;
    } else {
        // Neither check ends the test, so a row that starts passing prints this hint and the
        // mismatch below. For 05.left_clip, recorded with 3, code 3 satisfies both checks, 1 fails
        // both, and 4 fails only the second.
        EXPECT_NE(code, passCode) << row.path << " now passes: make it a pass row";
        EXPECT_EQ(code, row.failsWith) << row.path << " (" << row.reason << "): " << account;
    }
    // Reached also after a mismatch above, because EXPECT checks let the test go on.
    TestRig_Close();
}

std::string RowName(const testing::TestParamInfo<PublicRom> &info)
{
    std::string path = info.param.path;
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Cuts at the last dot, since names such as 01.basics.nes have an earlier one that belongs to
    // the name.
    name = name.substr(0, name.find_last_of('.'));
    std::string clean;
    // The cast keeps isalnum defined for bytes that are negative as a plain char.
    for (char c : name)
        clean += isalnum((unsigned char)c) ? c : '_';
    return clean + "_" + std::to_string(info.index);
}

// Makes one test per row in table order. Inserting a row shifts the index, and with it the test
// name, of every row after it.
INSTANTIATE_TEST_SUITE_P(Public, PpuPublicRom, testing::ValuesIn(PublicRoms), RowName);

} // namespace
