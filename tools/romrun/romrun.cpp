// romrun: runs a game headless and prints what it saw, one "key: value" line each.
//   romrun GAME [--frames N] [--until-result] [--max-frames N] [--start-pc HEX]
//          [--trace FILE] [--press BUTTONS@FRAME[-FRAME]]... [--reset-on-request]
//          [--ram ADDR:LEN]... [--frame-out FILE.ppm|.png] [--wav FILE.wav] [--pal]
//          [--sound-rate HZ] [--sound-quality 0|1|2] [--save-state FRAME:FILE]...
//          [--load-state FILE] [--base-dir DIR] [--disk eject|next@FRAME]...
//          [--movie-record FILE] [--movie-from power|reset|now] [--movie-play FILE]
//          [--movie-read-only] [--frame-log FILE] [--net HOST:PORT] [--net-players 1-4]
//          [--net-nick NAME] [--avi FILE]
// --save-state writes a state after FRAME frames of this run (0: before the first);
// --load-state loads one after power-on, before the first frame (frames then count from
// the load). --disk ejects (or inserts) a disk game's disk or selects its next side before
// the frame FRAME. --movie-record records the run's --press input into a movie, from
// power-on (the game reloaded without its battery RAM) unless --movie-from says reset or
// now, beginning after a --load-state; --movie-play plays one from before the first frame,
// and a --load-state is then loaded during it (re-recording from the state, or with
// --movie-read-only moving within the movie). --frame-log writes one line per frame: the
// hash of the picture without overlays, the sample count and the samples' hash. --net
// plays the run as a client of the network-play server at HOST:PORT (logged in before
// the first frame, with --net-players local pads, pad 1 first, and the nickname); the
// server's chat texts are printed as "chat: TEXT" lines as they arrive, and "netplay: on"
// or "netplay: lost" says whether network play lasted to the end. --avi captures the
// whole run (every frame, and its sound unless --sound-rate is 0) into an AVI file, as
// the program's "Record AVI..." does with "Full Frames (Uncompressed)". Battery
// RAM is saved in the "sav" folder beside the program (or in DIR/sav), also when the run
// is ended by SIGTERM or SIGINT; so is the written-back disk of a disk game, whose BIOS
// (disksys.rom) lies in the same folder as "sav". Every message and error of the core
// goes to stderr as it is reported. Exit 0 when it ran, 2 when the game could not be
// loaded (reason on stderr), 1 on a bad command line or when a state or movie could not
// be loaded or written.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "frontend/avi.h"
#include "frontend/netplay.h"
#include "platform/plat_ui.h"
#include "tools/romrun/romrun.h"

static void RomRun_ShowChat(const char *text)
{
    std::printf("chat: %s\n", text);
    std::fflush(stdout);
}

// Network play through the program's own client: its settings, its login, its transport.
static bool RomRun_NetConnect(const std::string &server, int players, const std::string &nick,
                              std::string *reason)
{
    size_t colon = server.rfind(':');
    NetClient_ResetSettings();
    netplayhost = strdup(server.substr(0, colon).c_str());
    remotetport = std::atoi(server.c_str() + colon + 1);
    netlocalplayers = players;
    netplaynick = nick.empty() ? nullptr : strdup(nick.c_str());
    hostServices.Net_Disconnect = Net_Disconnect;
    hostServices.Net_ShowText = RomRun_ShowChat;
    hostServices.Net_Send = Net_Send;
    hostServices.Net_Recv = Net_Recv;
    if (!Net_Connect()) {
        *reason = "the login at " + server + " failed";
        return false;
    }
    return true;
}

// The capture of the program's own recorder, with the codec the program offers.
static bool RomRun_AviStart(const std::string &path, int soundRate, std::string *reason)
{
    hostServices.Avi_WriteVideoFrame = Avi_WriteVideoFrame;
    PlatTest_OnChooseCodec([](int *codec) {
        *codec = PLAT_CODEC_FULL_FRAMES;
        return true;
    });
    AviSetup setup = {};
    int first = 0, last = 239;
    setup.pal = Core_GetRenderedLines(&first, &last) ? 1 : 0;
    setup.firstLine = first;
    setup.endLine = last + 1;
    setup.soundRate = soundRate;
    setup.soundBits = 16;
    if (!Avi_StartCapture(path.c_str(), &setup)) {
        *reason = "Error writing AVI file (" + path + ")";
        return false;
    }
    return true;
}

// The samples as the sound ring takes them at 16 bits.
static void RomRun_AviSound(const int32_t *samples, int32_t count)
{
    uint8_t block[2 * 1024];
    while (count > 0) {
        int piece = count < 1024 ? int(count) : 1024;
        for (int i = 0; i < piece; i++) {
            block[2 * i] = uint8_t(samples[i]);
            block[2 * i + 1] = uint8_t(uint32_t(samples[i]) >> 8);
        }
        Avi_WriteAudio(block, piece, 2);
        samples += piece;
        count -= piece;
    }
}

static bool RomRun_AviEnd(const std::string &path, std::string *reason)
{
    if (!Avi_IsRecording()) {
        *reason = "Error writing AVI file (" + path + "): the capture ended early";
        return false;
    }
    if (!Avi_Stop()) {
        *reason = "Error writing AVI file (" + path + ")";
        return false;
    }
    return true;
}

static int RomRun_Usage(const char *problem)
{
    std::fprintf(stderr,
                 "romrun: %s\n"
                 "usage: romrun GAME [--frames N] [--until-result] [--max-frames N]\n"
                 "       [--start-pc HEX] [--trace FILE] [--press BUTTONS@FRAME[-FRAME]]...\n"
                 "       [--reset-on-request] [--ram ADDR:LEN]... [--frame-out FILE.ppm|.png]\n"
                 "       [--wav FILE.wav] [--pal] [--sound-rate HZ] [--sound-quality 0|1|2]\n"
                 "       [--save-state FRAME:FILE]... [--load-state FILE] [--base-dir DIR]\n"
                 "       [--disk eject|next@FRAME]... [--movie-record FILE]\n"
                 "       [--movie-from power|reset|now] [--movie-play FILE] [--movie-read-only]\n"
                 "       [--frame-log FILE] [--net HOST:PORT] [--net-players 1-4]\n"
                 "       [--net-nick NAME] [--avi FILE]\n",
                 problem);
    return 1;
}

static bool RomRun_Number(const char *text, int base, long min, long max, long *value)
{
    char *end = nullptr;
    long n = std::strtol(text, &end, base);
    if (!*text || *end || n < min || n > max)
        return false;
    *value = n;
    return true;
}

int main(int argc, char **argv)
{
    RomRunOptions options;
    bool framesGiven = false, maxGiven = false;
    std::string baseDirGiven;
    std::string netServer, netNick, aviPath;
    long netPlayers = 1;
    long maxFrames = 0;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&](const char *what) -> const char * {
            if (i + 1 >= argc) {
                RomRun_Usage((arg + " needs " + what).c_str());
                std::exit(1);
            }
            return argv[++i];
        };
        long n;
        if (arg == "--frames") {
            if (!RomRun_Number(value("a frame count"), 10, 0, 100000000, &n))
                return RomRun_Usage("--frames takes a count from 0 to 100000000");
            options.frames = int32_t(n);
            framesGiven = true;
        } else if (arg == "--max-frames") {
            if (!RomRun_Number(value("a frame count"), 10, 0, 100000000, &n))
                return RomRun_Usage("--max-frames takes a count from 0 to 100000000");
            maxFrames = n;
            maxGiven = true;
        } else if (arg == "--until-result") {
            options.untilResult = true;
        } else if (arg == "--reset-on-request") {
            options.resetOnRequest = true;
        } else if (arg == "--start-pc") {
            if (!RomRun_Number(value("an address"), 16, 0, 0xFFFF, &n))
                return RomRun_Usage("--start-pc takes a hexadecimal address 0-FFFF");
            options.startPc = int32_t(n);
        } else if (arg == "--trace") {
            options.traceFile = value("a file");
        } else if (arg == "--press") {
            RomRunPress press;
            std::string reason;
            if (!RomRun_ParsePress(value("BUTTONS@FRAME[-FRAME]"), &press, &reason))
                return RomRun_Usage(("--press: " + reason).c_str());
            options.presses.push_back(press);
        } else if (arg == "--ram") {
            const char *spec = value("ADDR:LEN");
            unsigned address, length;
            char extra;
            if (std::sscanf(spec, "%x:%u%c", &address, &length, &extra) != 2 ||
                address > 0xFFFF || length == 0 || address + length > 0x10000)
                return RomRun_Usage("--ram takes HEXADDR:LENGTH inside $0000-$FFFF");
            options.ramDumps.emplace_back(address, length);
        } else if (arg == "--frame-out") {
            options.frameOut = value("a file");
        } else if (arg == "--wav") {
            options.wavOut = value("a file");
        } else if (arg == "--pal") {
            options.pal = true;
        } else if (arg == "--sound-rate") {
            if (!RomRun_Number(value("a rate"), 10, 0, 96000, &n) || (n && n < 8000))
                return RomRun_Usage("--sound-rate takes 0 (off) or 8000-96000");
            options.soundRate = int32_t(n);
        } else if (arg == "--sound-quality") {
            if (!RomRun_Number(value("0, 1 or 2"), 10, 0, 2, &n))
                return RomRun_Usage("--sound-quality takes 0, 1 or 2");
            options.soundQuality = int32_t(n);
        } else if (arg == "--save-state") {
            std::string spec = value("FRAME:FILE");
            size_t colon = spec.find(':');
            if (colon == std::string::npos || colon + 1 >= spec.size() ||
                !RomRun_Number(spec.substr(0, colon).c_str(), 10, 0, 100000000, &n))
                return RomRun_Usage("--save-state takes FRAME:FILE (FRAME 0 to 100000000)");
            options.saveStates.emplace_back(int32_t(n), spec.substr(colon + 1));
        } else if (arg == "--load-state") {
            options.loadState = value("a file");
        } else if (arg == "--movie-record") {
            options.movieRecord = value("a file");
        } else if (arg == "--movie-from") {
            std::string from = value("power, reset or now");
            if (from == "power")
                options.movieRecordFlags = 8;
            else if (from == "reset")
                options.movieRecordFlags = 2;
            else if (from == "now")
                options.movieRecordFlags = 0;
            else
                return RomRun_Usage("--movie-from takes power, reset or now");
        } else if (arg == "--movie-play") {
            options.moviePlay = value("a file");
        } else if (arg == "--movie-read-only") {
            options.movieReadOnly = true;
        } else if (arg == "--frame-log") {
            options.frameLog = value("a file");
        } else if (arg == "--base-dir") {
            baseDirGiven = value("a folder");
        } else if (arg == "--disk") {
            // A disk game's commands: eject (or insert) the disk, select the next side.
            std::string spec = value("eject@FRAME or next@FRAME");
            size_t at = spec.find('@');
            std::string what = spec.substr(0, at);
            int code = what == "eject"  ? CONSOLE_CMD_EJECT_DISK
                       : what == "next" ? CONSOLE_CMD_NEXT_DISK_SIDE
                                        : 0;
            if (at == std::string::npos || !code ||
                !RomRun_Number(spec.c_str() + at + 1, 10, 0, 100000000, &n))
                return RomRun_Usage("--disk takes eject@FRAME or next@FRAME");
            options.diskCommands.emplace_back(int32_t(n), code);
        } else if (arg == "--net") {
            netServer = value("HOST:PORT");
            size_t colon = netServer.rfind(':');
            if (colon == std::string::npos || colon == 0 ||
                !RomRun_Number(netServer.c_str() + colon + 1, 10, 1, 65535, &n))
                return RomRun_Usage("--net takes HOST:PORT (PORT 1 to 65535)");
        } else if (arg == "--net-players") {
            if (!RomRun_Number(value("a count"), 10, 1, 4, &netPlayers))
                return RomRun_Usage("--net-players takes 1 to 4");
        } else if (arg == "--net-nick") {
            netNick = value("a name");
        } else if (arg == "--avi") {
            aviPath = value("a file");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return RomRun_Usage(("unknown option " + arg).c_str());
        } else if (options.game.empty()) {
            options.game = arg;
        } else {
            return RomRun_Usage("only one game can be run");
        }
    }
    if (options.game.empty())
        return RomRun_Usage("no game given");
    if (!options.movieRecord.empty() && !options.moviePlay.empty())
        return RomRun_Usage("--movie-record and --movie-play cannot be given together");
    if (options.untilResult && !framesGiven)
        options.frames = maxGiven ? int32_t(maxFrames) : 3600;
    else if (maxGiven)
        options.frames = int32_t(maxFrames);

    // Battery saves go beside the program, as the front end keeps them, unless a base
    // folder is given.
    char exe[4096];
    ssize_t length = baseDirGiven.empty() ? readlink("/proc/self/exe", exe, sizeof exe - 1) : 0;
    if (!baseDirGiven.empty()) {
        options.baseDir = baseDirGiven;
    } else if (length > 0) {
        exe[length] = 0;
        std::string folder = exe;
        options.baseDir = folder.substr(0, folder.find_last_of('/'));
    }
    if (!netServer.empty())
        options.netConnect = [&](std::string *reason) {
            return RomRun_NetConnect(netServer, int(netPlayers), netNick, reason);
        };
    if (!aviPath.empty()) {
        int rate = options.soundRate;
        options.captureStart = [&aviPath, rate](std::string *reason) {
            return RomRun_AviStart(aviPath, rate, reason);
        };
        if (rate > 0)
            options.captureSound = RomRun_AviSound;
        options.captureEnd = [&aviPath](std::string *reason) {
            return RomRun_AviEnd(aviPath, reason);
        };
    }
    // A stop request closes the game normally, which saves its battery RAM.
    std::signal(SIGTERM, [](int) { romRunStopRequested = 1; });
    std::signal(SIGINT, [](int) { romRunStopRequested = 1; });

    // What the core reports (unsupported boards, damaged files, states) is seen at once.
    headlessHost.echoToStderr = 1;
    RomRunResult result = RomRun_Run(options);
    if (!result.loaded) {
        std::fprintf(stderr, "romrun: %s: %s\n", options.game.c_str(), result.error.c_str());
        return 2;
    }
    std::printf("frames: %d\n", result.frames);
    std::printf("seconds: %.3f\n", result.seconds);
    std::printf("fps: %.1f\n", result.seconds > 0 ? result.frames / result.seconds : 0.0);
    std::printf("frame_hash: %016llx\n", (unsigned long long)result.frameHash);
    std::printf("jammed: %s\n", result.jammed ? "yes" : "no");
    if (result.hasResult) {
        std::printf("result: %d\n", result.status);
        std::string text = result.text;
        for (char &c : text)
            if (c == '\n')
                c = '|';
        std::printf("text: %s\n", text.c_str());
    }
    for (size_t d = 0; d < result.ram.size(); d++) {
        std::printf("ram %04x:", unsigned(options.ramDumps[d].first));
        for (uint8_t byte : result.ram[d])
            std::printf(" %02x", byte);
        std::printf("\n");
    }
    std::printf("sound_samples: %llu\n", (unsigned long long)result.soundSamples);
    std::printf("last_sound: %d %016llx\n", result.lastSoundCount,
                (unsigned long long)result.lastSoundHash);
    if (!netServer.empty())
        std::printf("netplay: %s\n", result.netPlayAtEnd ? "on" : "lost");
    std::printf("zp_f8: %02x\n", result.zpF8);
    std::printf("zp_f0: %02x\n", result.zpF0);
    if (!options.movieRecord.empty() || !options.moviePlay.empty())
        std::printf("movie: %s %u frames %u rerecords\n",
                    result.movieMode > 0   ? "recording"
                    : result.movieMode < 0 ? "playing"
                                           : "stopped",
                    result.movieFrames, result.movieRerecords);
    if (!result.error.empty()) {
        std::fprintf(stderr, "romrun: %s\n", result.error.c_str());
        return 1;
    }
    return 0;
}
