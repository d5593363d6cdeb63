// Recorded headless runs: every game for one and two players, demos and
// random scripts, through the launcher and the options overlay, several
// thousand frames each. Each run's exit code, both output streams and every
// screenshot are hashed together; a changed hash means some output changed,
// so a reshaping or a speed-up that is meant to change nothing must keep
// every one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// FNV-1a, 64 bits: enough to tell outputs apart, and stable across builds.
struct fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
        h = (h ^ 0xff) * 0x100000001b3ull;  // a separator, so ("ab","c") != ("a","bc")
    }
};

// A script of `pieces` random presses and holds over `frames` frames, the
// same every time. Player 1 never presses B or Select, which would quit the
// launcher or open its options at random; player 2 presses anything but
// Start and Select.
std::string random_script(uint32_t seed, int frames, int pieces) {
    static const char* const p1[] = {"up", "down", "left", "right", "a", "a", "start"};
    static const char* const p2[] = {"up", "down", "left", "right", "a", "b"};
    uint32_t s = seed;
    auto next = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    };
    std::string out;
    for (int i = 0; i < pieces; ++i) {
        const int from = static_cast<int>(next(static_cast<uint32_t>(frames)));
        const int len = static_cast<int>(next(40));
        const bool second = next(3) == 0;
        const char* name = second ? p2[next(6)] : p1[next(7)];
        if (!out.empty()) out += ',';
        out += std::to_string(from);
        if (len > 0) out += "-" + std::to_string(from + len);
        out += ':';
        out += name;
        if (second) out += "@1";
    }
    return out;
}

struct golden_run {
    const char* name;
    std::vector<std::string> args;
    int shot_every;  // 0: no screenshots
    const char* hash;
};

// The options overlay from the launcher and from a game: open it, walk its
// lines, change volumes and the scanlines, close it, then QUIT TO MENU.
const std::string OVERLAY_TOUR =
    "20:select,30:down,40:a,50:down,60-80:right,90:down,100-110:left,120:b,"
    "150:right,160:a,200:down,210:right,220:up,230:a,400:start,410:down,420:a,430:down,"
    "440-470:left,480:b,600-640:right,700:start,710:up,720:a,730:b,760:left,770:a,900:start,"
    "910:up,920:up,930:a";

std::vector<golden_run> runs() {
    return {
        {"launcher_overlay",
         {"--frames", "1200", "--seed", "11", "--script", OVERLAY_TOUR},
         60,
         "7f954af7cd7b7a32"},
        {"drop_demo_1p",
         {"--game", "drop", "--demo", "--seed", "3", "--frames", "6000"},
         400,
         "d7237d7826d93cf6"},
        {"drop_demo_2p",
         {"--game", "drop", "--demo", "--players", "2", "--seed", "5", "--frames", "6000"},
         400,
         "fb23d02c3c77787c"},
        {"capsule_demo_1p",
         {"--game", "capsule", "--demo", "--seed", "7", "--frames", "6000"},
         400,
         "12fc3c7399e970a3"},
        {"capsule_demo_2p",
         {"--game", "capsule", "--demo", "--players", "2", "--seed", "9", "--frames", "6000"},
         400,
         "6dcafa9279cc6664"},
        {"runner_demo_1p",
         {"--game", "runner", "--demo", "--seed", "13", "--frames", "6000"},
         400,
         "32124ca48bb2210e"},
        {"runner_demo_2p_level3",
         {"--game", "runner", "--demo", "--players", "2", "--level", "3", "--seed", "15",
          "--frames", "6000"},
         400,
         "850fb80f99b114cb"},
        {"runner_demo_level6",
         {"--game", "runner", "--demo", "--level", "6", "--seed", "17", "--frames", "5000",
          "--no-scanlines"},
         500,
         "bac5f1f88fe9ade4"},
        {"script_1p_a",
         {"--seed", "21", "--frames", "5000", "--script", "10:a," + random_script(1, 5000, 400)},
         250,
         "e92acf10c519f251"},
        {"script_2p_a",
         {"--seed", "22", "--frames", "5000", "--script",
          "5:down,10:a,15:up,20:a," + random_script(2, 5000, 400)},
         250,
         "4c0f1f535221b419"},
        {"script_1p_b",
         {"--seed", "23", "--frames", "5000", "--script",
          "5:right,10:a," + random_script(3, 5000, 400)},
         250,
         "8bf360b7140349c0"},
        {"script_2p_b",
         {"--seed", "24", "--players", "2", "--frames", "5000", "--script",
          "5:right,10:a," + random_script(4, 5000, 400)},
         250,
         "89b205735cd607b0"},
        {"script_1p_c",
         {"--seed", "25", "--frames", "5000", "--script",
          "5:left,10:a," + random_script(5, 5000, 400)},
         250,
         "935ef9097214c378"},
        {"runner_script_2p",
         {"--seed", "26", "--players", "2", "--game", "runner", "--frames", "5000", "--script",
          random_script(6, 5000, 400)},
         250,
         "831ae9207cf5cdfa"},
        {"reports", {"--selfcheck"}, 0, "24504b28456067cd"},
        {"audio_selftest", {"--frames", "1", "--audio-selftest"}, 0, "45e8144a2166e4ad"},
        {"list_games", {"--list-games"}, 0, "5bd21b58c434de9b"},
    };
}

class Golden : public testing::TestWithParam<golden_run> {};

// The hash of a run's outputs; with `synctest` the run rolls back 8 steps
// after every step, and its summary line is checked and left out.
std::string run_hash(const golden_run& run, bool synctest) {
    std::vector<std::string> args = run.args;
    args.insert(args.end(), {"--debug", "3"});
    if (synctest) args.insert(args.end(), {"--synctest", "8"});
    const std::string dir = omx_test::temp_dir();
    if (run.shot_every > 0) {
        args.insert(args.end(),
                    {"--shot-dir", dir, "--shot-every", std::to_string(run.shot_every)});
    }
    auto r = omx_test::run_ombrix(args);
    if (synctest) {
        const size_t at = r.out.rfind("synctest: ");
        EXPECT_NE(at, std::string::npos) << run.name << ": " << r.err;
        if (at != std::string::npos) {
            EXPECT_NE(r.out.find(" steps, rolled back 8 every step, 0 differences\n", at),
                      std::string::npos)
                << r.out.substr(at);
            r.out.erase(at);
        }
    }

    fnv h;
    h.add(std::to_string(r.code));
    h.add(r.out);
    h.add(r.err);
    int shots = 0;
    for (int f = 0; run.shot_every > 0; f += run.shot_every) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.ppm", f);
        const std::string path = dir + name;
        if (access(path.c_str(), F_OK) != 0) break;
        h.add(omx_test::slurp(path));
        std::remove(path.c_str());
        ++shots;
    }
    rmdir(dir.c_str());
    if (run.shot_every > 0) {
        EXPECT_GT(shots, 0);
    }

    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h.h));
    return hex;
}

TEST_P(Golden, OutputsAreUnchanged) {
    EXPECT_EQ(run_hash(GetParam(), false), GetParam().hash) << "run " << GetParam().name;
}

// Rolling back and running again changes no output of the first run.
class GoldenSynctest : public testing::TestWithParam<golden_run> {};

TEST_P(GoldenSynctest, OutputsAreUnchanged) {
    EXPECT_EQ(run_hash(GetParam(), true), GetParam().hash) << "run " << GetParam().name;
}

// The runs that step: the reports run none.
std::vector<golden_run> stepping_runs() {
    std::vector<golden_run> out;
    for (const golden_run& r : runs())
        if (r.shot_every > 0) out.push_back(r);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, testing::ValuesIn(runs()),
                         [](const testing::TestParamInfo<golden_run>& i) {
                             return std::string(i.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Runs, GoldenSynctest, testing::ValuesIn(stepping_runs()),
                         [](const testing::TestParamInfo<golden_run>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
