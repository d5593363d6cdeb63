// The command line and the --script text are outside input: every malformed
// or extreme value must get its defined answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "shell/app.h"
#include "tests/harness.h"

namespace {

// Designated initialisers leave the unnamed members of each game zero or null. The order in GAMES
// matters more than the contents: --game answers with an index into it, so the tests below expect
// 0 for drop, 1 for capsule and 2 for runner.
const omx_game A = {.id = "drop", .title = "STACK PIT", .max_players = 2};
const omx_game B = {.id = "capsule", .title = "GERM GAUNTLET", .max_players = 2};
const omx_game C = {.id = "runner", .title = "LEDGE LEAPER", .max_players = 2};
const omx_game* const GAMES[] = {&A, &B, &C};

struct parsed {
    omx_options app;
    omx_action action;
};

// Parses argv[1..] = args on a fresh record, with the settings reset first.
parsed* parse(std::vector<std::string> args) {
    // One static record serves every call, so a second parse() overwrites what an earlier result
    // points to. Check a result before parsing again.
    static parsed p;
    // The record starts as zeros, so the -1 defaults that the tests expect in active, frames and
    // start_game must be set by omx_parse_args itself.
    std::memset(&p, 0, sizeof p);
    // These settings live outside the record and would otherwise carry over from one parse to the
    // next, or from another test.
    omx_set_seed(0);
    omx_set_demo(false);
    omx_set_start_level(1);
    omx_set_players(1);
    omx_set_scanlines(true);
    // The record points into the arguments, so they live as long as it does.
    static std::vector<std::string> kept;
    // The pointers in argv are taken after this move, so they refer to strings that outlive the
    // call. Replacing kept also ends the strings of the previous parse, which is a second reason
    // not to hold on to an old result.
    kept = std::move(args);
    // Index 0 stands for the program name. Unlike the argv of main, this array has no null pointer
    // at its end, so the parser has to go by the count.
    std::vector<char*> argv{const_cast<char*>("ombrix")};
    for (auto& a : kept) argv.push_back(a.data());
    p.action = omx_parse_args(&p.app, GAMES, 3, static_cast<int>(argv.size()), argv.data());
    return &p;
}

omx_options* script(const std::string& text) {
    return &parse({"--script", text})->app;
}

}  // namespace

TEST(CommandLine, DefaultsWithNoArguments) {
    const omx_options& a = parse({})->app;
    EXPECT_EQ(a.frames, -1);
    EXPECT_EQ(a.start_game, -1);
    EXPECT_EQ(a.script_count, 0);
    EXPECT_FALSE(a.script_error);
    EXPECT_EQ(omx_seed_value(), 0u);
    EXPECT_EQ(omx_start_level(), 1);
}

TEST(CommandLine, NumbersAreClampedNotWrapped) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"10", 10},
        {"-7", -7},
        {"abc", 0},
        {"12abc", 12},
        {" 5", 5},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (auto c : cases) {
        const omx_options& a = parse({"--frames", c.text, "--shot-every", c.text, "--shot-at",
                                      c.text, "--debug", c.text, "--level", c.text})
                                   ->app;
        EXPECT_EQ(a.frames, c.value) << c.text;
        EXPECT_EQ(a.shot_every, c.value) << c.text;
        EXPECT_EQ(a.shot_at, c.value) << c.text;
        EXPECT_EQ(a.debug_every, c.value) << c.text;
        EXPECT_EQ(omx_start_level(), c.value) << c.text;
    }
}

// 4294967297 is 2^32 + 1, so 1 is left. The 23-digit value gives all ones because it stops at a
// 64-bit maximum, whose low half is all ones; plain wrapping would give another number.
TEST(CommandLine, SeedKeepsTheLowThirtyTwoBits) {
    const struct {
        const char* text;
        uint32_t seed;
    } cases[] = {
        {"42", 42u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967297", 1u},
        {"-1", 0xFFFFFFFFu},
        {"99999999999999999999999", 0xFFFFFFFFu},
        {"xyz", 0u},
    };
    for (auto c : cases) {
        parse({"--seed", c.text});
        EXPECT_EQ(omx_seed_value(), c.seed) << c.text;
    }
}

TEST(CommandLine, PlayersGameAndFlags) {
    parse({"--players", "0"});
    EXPECT_EQ(omx_players(), 1);
    parse({"--players", "5"});
    EXPECT_EQ(omx_players(), 2);
    parse({"--players", "99999999999999"});
    EXPECT_EQ(omx_players(), 2);

    EXPECT_EQ(parse({"--game", "capsule"})->app.start_game, 1);
    EXPECT_EQ(parse({"--game", "nope"})->app.start_game, -1);
    EXPECT_EQ(parse({"--game", "runner", "--game", "nope"})->app.start_game, 2);
    EXPECT_EQ(parse({"--game", "runner", "--game", "drop"})->app.start_game, 0);
    EXPECT_EQ(parse({"--game", "DROP"})->app.start_game, -1);

    const omx_options& a = parse({"--demo", "--no-scanlines", "--present-info", "--audio-selftest",
                                  "--unknown", "--shot", "x.ppm", "--shot-dir", "d"})
                               ->app;
    EXPECT_TRUE(omx_demo());
    EXPECT_FALSE(omx_scanlines());
    EXPECT_TRUE(a.present_info);
    EXPECT_TRUE(a.audio_selftest);
    EXPECT_STREQ(a.shot_path, "x.ppm");
    EXPECT_STREQ(a.shot_dir, "d");
}

TEST(CommandLine, AValueOptionGivenLastIsIgnored) {
    for (const char* opt : {"--frames", "--seed", "--level", "--debug", "--players", "--game",
                            "--shot", "--shot-dir", "--shot-every", "--shot-at", "--script"}) {
        // With --frames itself as the last option, the 4 from the first one must survive.
        const parsed* p = parse({"--frames", "4", opt});
        EXPECT_EQ(p->action, ACTION_RUN) << opt;
        EXPECT_EQ(p->app.frames, 4) << opt;
        EXPECT_EQ(p->app.shot_path, nullptr) << opt;
        EXPECT_EQ(p->app.script_count, 0) << opt;
    }
    // The value of a value option is consumed, even when it looks like an option.
    EXPECT_EQ(parse({"--shot", "--help"})->action, ACTION_RUN);
}

TEST(CommandLine, ImmediateOptionsStopTheReading) {
    // Reading ends at --list-games, so frames stays 3 and the later --help cannot change the
    // action. Between two immediate options the first one wins.
    const parsed* p = parse({"--frames", "3", "--list-games", "--frames", "9", "--help"});
    EXPECT_EQ(p->action, ACTION_LIST);
    EXPECT_EQ(p->app.frames, 3);
    EXPECT_EQ(parse({"-h", "--selfcheck"})->action, ACTION_HELP);
    EXPECT_EQ(parse({"--selfcheck", "--help"})->action, ACTION_SELFCHECK);
}

TEST(Script, PiecesAndTheirEntries) {
    const omx_options* a = script("5:a,5:b@1,10-20:right,,7-3:up,0:select@2,3:start@-1, 9:down");
    ASSERT_EQ(a->script_count, 7);
    const omx_script_entry want[] = {
        {5, 5, BTN_A, 0},      {5, 5, BTN_B, 1},      {10, 20, BTN_RIGHT, 0}, {7, 3, BTN_UP, 0},
        {0, 0, BTN_SELECT, 2}, {3, 3, BTN_START, -1}, {9, 9, BTN_DOWN, 0},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(a->script[i].from, want[i].from) << i;
        EXPECT_EQ(a->script[i].to, want[i].to) << i;
        EXPECT_EQ(a->script[i].button, want[i].button) << i;
        EXPECT_EQ(a->script[i].player, want[i].player) << i;
    }
    EXPECT_FALSE(a->script_error);
}

TEST(Script, MalformedPiecesAreIgnoredSilently) {
    for (const char* text : {"x:a", "3:A", "3:jump", "3:", ":a", "3-:a", "3 :a", "3-4", "3",
                             "0x10:a", "3:l", "3:r", "3:a b", "+:a", "-:a", "5--:a", ""}) {
        const omx_options* a = script(text);
        // "3:a b" reads the name "a": blanks end a name, and the rest is dropped.
        const int expect = std::strcmp(text, "3:a b") == 0 ? 1 : 0;
        EXPECT_EQ(a->script_count, expect) << text;
        EXPECT_FALSE(a->script_error) << text;
    }
}

TEST(Script, SignsBlanksAndHugeNumbers) {
    const struct {
        const char* text;
        int from, to, player;
    } cases[] = {
        {" +5: a", 5, 5, 0},
        {"\t-5-\t-2:a", -5, -2, 0},
        {"5- 9:a", 5, 9, 0},
        {"99999999999:a", INT_MAX, INT_MAX, 0},
        {"-99999999999-99999999999:a", INT_MIN, INT_MAX, 0},
        {"1-2147483648:a", 1, INT_MAX, 0},
        {"1:a@99999999999999999999", 1, 1, INT_MAX},
        {"1:a@", 1, 1, 0},
        {"1:a@1junk", 1, 1, 1},
    };
    for (auto c : cases) {
        const omx_options* a = script(c.text);
        ASSERT_EQ(a->script_count, 1) << c.text;
        EXPECT_EQ(a->script[0].from, c.from) << c.text;
        EXPECT_EQ(a->script[0].to, c.to) << c.text;
        EXPECT_EQ(a->script[0].player, c.player) << c.text;
    }
}

TEST(Script, NamesAreAtMostThirtyOneCharacters) {
    // The 32nd character is cut off the name, so a long name never matches.
    EXPECT_EQ(script("1:" + std::string(40, 'a'))->script_count, 0);
    // A player suffix past the 31st character is lost with it.
    const omx_options* a = script("1:a@" + std::string(28, '0') + "1" + "9");
    ASSERT_EQ(a->script_count, 1);
    EXPECT_EQ(a->script[0].player, 1);
}

TEST(Script, TheTableHoldsAtMostMaxScriptEntries) {
    std::string full;
    for (int i = 0; i < MAX_SCRIPT; ++i) full += "1:a,";
    const omx_options* a = script(full);
    EXPECT_EQ(a->script_count, MAX_SCRIPT);
    EXPECT_FALSE(a->script_error);

    // A 1025th piece overflows even when it would have been ignored.
    testing::internal::CaptureStderr();
    a = script(full + "junk,2:b");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a->script_count, MAX_SCRIPT);
    EXPECT_TRUE(a->script_error);
    EXPECT_EQ(err,
              "ombrix: --script exceeds 1024 entries and was truncated; raise MAX_SCRIPT "
              "(currently 1024)\n");

    // Several --script options share the limit; the message comes once per option.
    std::string half;
    for (int i = 0; i < 600; ++i) half += "3:b,";
    testing::internal::CaptureStderr();
    const parsed* p = parse({"--script", half, "--script", half, "--script", "1:a"});
    const std::string err2 = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p->app.script_count, MAX_SCRIPT);
    EXPECT_TRUE(p->app.script_error);
    EXPECT_EQ(std::count(err2.begin(), err2.end(), '\n'), 2);
}

TEST(Script, EntriesHoldTheirButtonOverTheirFrames) {
    const omx_options* a = script("10-20:right,5:b@1,5:a@7,6-4:up");
    auto held_at = [&](int frame, int player, int button) {
        omx_pad pads[2] = {};
        omx_apply_script(a, frame, pads);
        return pads[player].held[button];
    };
    EXPECT_FALSE(held_at(9, 0, BTN_RIGHT));
    EXPECT_TRUE(held_at(10, 0, BTN_RIGHT));
    EXPECT_TRUE(held_at(20, 0, BTN_RIGHT));
    EXPECT_FALSE(held_at(21, 0, BTN_RIGHT));
    EXPECT_TRUE(held_at(5, 1, BTN_B));
    EXPECT_FALSE(held_at(5, 0, BTN_B));
    EXPECT_TRUE(held_at(5, 0, BTN_A));  // any player but 1 is player 1
    for (int f = 0; f < 10; ++f) EXPECT_FALSE(held_at(f, 0, BTN_UP)) << f;
}

TEST(ShotPaths, AreWholeOrNothing) {
    const struct {
        std::string dir;
        int frame;
        const char* ext;
        std::string path;
    } cases[] = {
        {"out", 0, "ppm", "out/frame-00000.ppm"},
        {"out", 12345, "png", "out/frame-12345.png"},
        {"out", 123456, "ppm", "out/frame-123456.ppm"},  // five digits at least, never cut
        {"/", INT_MAX, "ppm", "//frame-2147483647.ppm"},
        {"", 7, "ppm", "/frame-00007.ppm"},
        {std::string(600, 'd'), 5, "png", std::string(600, 'd') + "/frame-00005.png"},
    };
    for (const auto& c : cases) {
        const size_t n = c.path.size();
        // The length is returned without the closing zero and whatever the buffer size, so a null
        // buffer of size 0 serves to measure.
        EXPECT_EQ(omx_frame_path(nullptr, 0, c.dir.c_str(), c.frame, c.ext), n);
        // The # filling shows which bytes were written. "out/frame-00000.ppm" has 19 characters:
        // 20 bytes hold it, while with 19 only the first byte becomes zero and 18 marks remain.
        std::vector<char> fits(n + 1, '#'), short_by_one(n, '#');
        EXPECT_EQ(omx_frame_path(fits.data(), fits.size(), c.dir.c_str(), c.frame, c.ext), n);
        EXPECT_EQ(std::string(fits.data()), c.path);
        // One byte short: nothing of the path is left to be used by mistake.
        EXPECT_EQ(omx_frame_path(short_by_one.data(), n, c.dir.c_str(), c.frame, c.ext), n);
        EXPECT_EQ(short_by_one[0], '\0') << c.path;
        EXPECT_EQ(std::count(short_by_one.begin(), short_by_one.end(), '#'),
                  static_cast<long>(n) - 1);
    }
}

// A level in any case; the last --cpu counts; it makes two players whatever
// --players says; a word that is no level is kept for the refusal.
TEST(CommandLine, CpuLevels) {
    const struct {
        std::vector<std::string> args;
        int cpu;
        int players;
        const char* bad;
    } cases[] = {
        {{"--cpu", "easy"}, OMX_CPU_EASY, 2, nullptr},
        {{"--cpu", "Normal"}, OMX_CPU_NORMAL, 2, nullptr},
        {{"--cpu", "HARD", "--players", "1"}, OMX_CPU_HARD, 2, nullptr},
        {{"--cpu", "hard", "--cpu", "easy"}, OMX_CPU_EASY, 2, nullptr},
        {{"--cpu", "expert"}, OMX_CPU_OFF, 1, "expert"},
        {{"--cpu", "expert", "--cpu", "hard"}, OMX_CPU_HARD, 2, nullptr},
        {{"--cpu"}, OMX_CPU_OFF, 1, nullptr},
    };
    for (const auto& c : cases) {
        const omx_options& a = parse(c.args)->app;
        EXPECT_EQ(a.cpu, c.cpu) << c.args.back();
        EXPECT_EQ(omx_players(), c.players) << c.args.back();
        EXPECT_STREQ(a.cpu_bad, c.bad) << c.args.back();
    }
}

// A value this program's own options cannot take stops the run before it
// starts, with one line that names the option and nothing before it (no
// seed line), exit 2. Values at the edges of each range run.
TEST(CommandLine, OwnNumericOptionsOutsideTheirRangeAreRefusedByName) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* err;
    } cases[] = {
        {{"--input-delay", "9"}, 2, "ombrix: --input-delay takes 0 to 8, not 9\n"},
        {{"--input-delay", "-1"}, 2, "ombrix: --input-delay takes 0 to 8, not -1\n"},
        {{"--gif-every", "0"}, 2, "ombrix: --gif-every takes 1 or more, not 0\n"},
        {{"--gif-scale", "99999999999"}, 2, "ombrix: --gif-scale takes 1 to 3, not 2147483647\n"},
        {{"--gif-scale", "0"}, 2, "ombrix: --gif-scale takes 1 to 3, not 0\n"},
        {{"--gif-from", "-1"}, 2, "ombrix: --gif-from takes 0 or more, not -1\n"},
        {{"--synctest", "9"}, 2, "ombrix: --synctest takes 1 to 8 steps\n"},
        {{"--host", "99999"}, 2, "ombrix: --host wants [ADDR:]PORT, not '99999'\n"},
        {{"--join", "127.0.0.1:0"}, 2, "ombrix: --join wants HOST:PORT, not '127.0.0.1:0'\n"},
        {{"--watch", ":4000"}, 2, "ombrix: --watch wants HOST:PORT, not ':4000'\n"},
        // Online or not, the delay is checked before anything else.
        {{"--host", "0", "--input-delay", "9"}, 2, "ombrix: --input-delay takes 0 to 8, not 9\n"},
        {{"--input-delay", "0", "--gif-every", "1", "--gif-scale", "3", "--gif-from", "0"}, 0, ""},
        {{"--input-delay", "8", "--gif-every", "2147483647", "--gif-scale", "1"}, 0, ""},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.end(), {"--frames", "1", "--seed", "1"});
        const auto r = omx_test::run_ombrix(args);
        EXPECT_EQ(r.code, c.code) << args[0] << " " << args[1];
        EXPECT_EQ(r.err, c.err) << args[0] << " " << args[1];
    }
}
