// The state record is the game's whole state: a copy taken at any step and
// put back replays the same steps to the same debug lines and screens. A
// timer, a counter or a plan kept anywhere else would make the second run
// part from the first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "drop_fixture.h"

using namespace drop_test;

namespace {

constexpr int BUTTONS[] = {BTN_LEFT, BTN_RIGHT, BTN_DOWN, BTN_A, BTN_B};

// Held buttons for both players, frame by frame: runs of random holds, the
// same every time, or none.
struct script {
    std::vector<uint32_t> held[2];  // bit b: button b held

    script(uint32_t seed, int frames, bool quiet) {
        uint32_t x = seed;
        auto next = [&x](uint32_t n) {
            x = x * 1664525u + 1013904223u;
            return (x >> 8) % n;
        };
        for (auto& h : held) {
            h.assign(static_cast<size_t>(frames), 0u);
            for (int f = 0; f < frames && !quiet;) {
                const int len = 1 + static_cast<int>(next(24));
                const uint32_t mask = next(3) == 0 ? 0u : 1u << BUTTONS[next(5)];
                for (int k = 0; k < len && f < frames; ++k) h[static_cast<size_t>(f++)] = mask;
            }
        }
    }
};

struct trace {
    std::vector<std::string> lines;
    std::vector<uint64_t> canvases;
};

// The first step at which two traces part, -1 when they never do.
template <typename T>
int parting(const std::vector<T>& a, const std::vector<T>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
}

uint64_t hash_of(const uint32_t* px, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ px[i]) * 0x100000001b3ull;
    return h;
}

// A match in its own record with the driver's memory of held buttons, which
// is the shell's, not the game's.
struct run {
    drop::state s;
    bool prev[2][BTN_COUNT] = {};

    void step(const script& sc, int f) {
        omx_pad pads[2] = {};
        for (int i = 0; i < 2; ++i) {
            for (int b = 0; b < BTN_COUNT; ++b)
                pads[i].held[b] = (sc.held[i][static_cast<size_t>(f)] >> b) & 1u;
            omx_derive_pressed(pads[i], prev[i]);
        }
        drop::update(s, pads, DT);
    }

    trace play(const script& sc, int from, int count) {
        static uint32_t px[320 * 240];
        omx_canvas cv{320, 240, px};
        trace t;
        char line[128];
        for (int f = from; f < from + count; ++f) {
            step(sc, f);
            drop::debug(s, line, sizeof line);
            t.lines.push_back(line);
            drop::draw(s, &cv);
            t.canvases.push_back(hash_of(px, sizeof px / sizeof px[0]));
        }
        return t;
    }
};

// Rows 16 to 19 full but for column 0, and the upright four-long over it.
void clear_coming(drop::state& s) {
    for (int r = 16; r < H; ++r)
        for (int c = 1; c < W; ++c) s.p[0].board[r][c] = 3;
    place(s.p[0], 0, 1, -2, 12);
}

// A stack up to row 1 with column 9 open: the next piece tops out.
void nearly_full(drop::state& s) {
    for (int r = 1; r < H; ++r)
        for (int c = 0; c < W - 1; ++c) s.p[0].board[r][c] = 5;
}

void first_well_out(drop::state& s) {
    s.p[0].over = true;
}

}  // namespace

TEST(DropState, ARestoredCopyReplaysTheSameStepsInEveryMoment) {
    static_assert(sizeof(drop::state) == 2 * sizeof(drop::player) + 4, "no hidden padding");
    const struct {
        const char* what;
        int players;
        bool demo, quiet;
        uint32_t seed;
        void (*setup)(drop::state&);
        int before, after;
        bool scores;  // the debug line changes within the replayed steps
        int hold;     // a button both hold from 3 steps before the copy to 10 after, or -1
    } cases[] = {
        {"one player steering", 1, false, false, 3, nullptr, 240, 600, false, -1},
        {"two players steering", 2, false, false, 4, nullptr, 700, 900, false, -1},
        {"a held direction mid-repeat", 2, false, true, 10, nullptr, 20, 60, false, BTN_RIGHT},
        {"a held soft drop", 1, false, true, 11, nullptr, 20, 60, false, BTN_DOWN},
        {"a clear about to land", 1, false, true, 5, clear_coming, 20, 400, true, -1},
        {"a top out, then a restart", 1, false, false, 6, nearly_full, 10, 900, true, -1},
        {"the demo mid-match", 1, true, false, 7, nullptr, 3000, 600, true, -1},
        {"the two-player demo mid-match", 2, true, false, 8, nullptr, 2000, 600, true, -1},
        {"the two-player demo after one well is out", 2, true, false, 9, first_well_out, 500, 600,
         true, -1},
    };
    for (const auto& c : cases) {
        script sc(c.seed, c.before + c.after, c.quiet);
        for (int f = c.before - 3; c.hold >= 0 && f < c.before + 10; ++f)
            for (auto& h : sc.held) h[static_cast<size_t>(f)] |= 1u << c.hold;
        run r;
        start(r.s, c.players, c.demo, c.seed);
        if (c.setup) c.setup(r.s);
        for (int f = 0; f < c.before; ++f) r.step(sc, f);

        const run saved = r;
        // The shared generator is the program's, not the game's: both runs
        // start from the same draw.
        omx_srand(c.seed * 7919u);
        const trace first = r.play(sc, c.before, c.after);
        r = saved;
        omx_srand(c.seed * 7919u);
        const trace second = r.play(sc, c.before, c.after);

        EXPECT_NE(first.canvases.front(), first.canvases.back()) << c.what << ": nothing moved";
        if (c.scores) {
            EXPECT_NE(first.lines.front(), first.lines.back()) << c.what;
        }
        EXPECT_EQ(parting(first.lines, second.lines), -1) << c.what;
        EXPECT_EQ(parting(first.canvases, second.canvases), -1) << c.what;
    }
}

// Every record a match reaches is one a peer may send, so the check must take
// each of them: in play and in the demo, through clears, level changes, top
// outs and restarts.
TEST(DropState, TheCheckTakesEveryRecordAMatchReaches) {
    const struct {
        const char* what;
        int players;
        bool demo;
        uint32_t seed;
        void (*setup)(drop::state&);
        int frames;
    } cases[] = {
        {"one player steering", 1, false, 21, nullptr, 20000},
        {"two players steering", 2, false, 22, nullptr, 20000},
        {"a top out, then a restart", 1, false, 23, nearly_full, 3000},
        {"a clear about to land", 1, false, 24, clear_coming, 600},
        {"the demo", 1, true, 25, nullptr, 30000},
        {"the two-player demo", 2, true, 26, nullptr, 30000},
        {"the two-player demo after one well is out", 2, true, 27, first_well_out, 10000},
    };
    bool cleared = false, intense = false, out = false, restarted = false;
    for (const auto& c : cases) {
        const script sc(c.seed, c.frames, false);
        run r;
        start(r.s, c.players, c.demo, c.seed);
        if (c.setup) c.setup(r.s);
        for (int f = 0; f < c.frames; ++f) {
            const bool was_out = r.s.p[0].over;
            r.step(sc, f);
            ASSERT_TRUE(drop::valid_state(&r.s, sizeof r.s)) << c.what << " at step " << f;
            cleared |= r.s.p[0].lines > 0 || r.s.p[1].lines > 0;
            intense |= r.s.p[0].level >= drop::INTENSE_LEVEL;
            out |= r.s.p[0].over || r.s.p[1].over;
            restarted |= was_out && !r.s.p[0].over;
        }
    }
    EXPECT_TRUE(cleared && intense && out && restarted) << "the runs miss a phase";
}

// A record from outside with one thing wrong is refused, wherever it lies in
// memory.
TEST(DropState, TheCheckRefusesARecordWithOneFieldOutOfRange) {
    drop::state good;
    start(good, 2, true, 31);
    driver d(good);
    for (int f = 0; f < 600; ++f) d.frame();
    ASSERT_TRUE(drop::valid_state(&good, sizeof good));

    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        void (*spoil)(drop::state&);
    } fields[] = {
        {"a cell past the last piece", [](drop::state& s) { s.p[0].board[19][9] = 8; }},
        {"a negative cell", [](drop::state& s) { s.p[1].board[0][0] = -1; }},
        {"a piece past the last", [](drop::state& s) { s.p[0].piece = drop::PIECES; }},
        {"a negative next piece", [](drop::state& s) { s.p[1].next = -1; }},
        {"a fifth turn", [](drop::state& s) { s.p[0].rot = drop::TURNS; }},
        {"a box left of the well", [](drop::state& s) { s.p[0].x = -drop::BOX; }},
        {"a box right of the well", [](drop::state& s) { s.p[1].x = W; }},
        {"a box above the entry row", [](drop::state& s) { s.p[0].y = drop::SPAWN_Y - 1; }},
        {"a box below the well", [](drop::state& s) { s.p[1].y = H; }},
        {"a NaN fall timer", [](drop::state& s) { s.p[0].fall_t = NaN; }},
        {"an endless fall interval", [](drop::state& s) { s.p[1].fall_int = INF; }},
        {"a negative repeat timer", [](drop::state& s) { s.p[0].move_t = -1.0f; }},
        {"a negative score", [](drop::state& s) { s.p[1].score = -1; }},
        {"a line count about to wrap", [](drop::state& s) { s.p[0].lines = INT32_MAX; }},
        {"level zero", [](drop::state& s) { s.p[1].level = 0; }},
    };
    alignas(drop::state) unsigned char bytes[sizeof good + 1];
    unsigned char* odd = bytes + 1;  // no alignment for the check to lean on
    for (const auto& c : fields) {
        drop::state bad = good;
        c.spoil(bad);
        std::memcpy(odd, &bad, sizeof bad);
        EXPECT_FALSE(drop::valid_state(odd, sizeof bad)) << c.what;
    }

    const size_t bools[] = {offsetof(drop::player, over),
                            sizeof(drop::player) + offsetof(drop::player, over),
                            offsetof(drop::state, two)};
    for (size_t at : bools) {
        std::memcpy(odd, &good, sizeof good);
        odd[at] = 2;
        EXPECT_FALSE(drop::valid_state(odd, sizeof good)) << "a bool byte of 2 at " << at;
    }

    EXPECT_FALSE(drop::valid_state(&good, sizeof good - 1));
    EXPECT_FALSE(drop::valid_state(bytes, sizeof bytes));
    EXPECT_FALSE(drop::valid_state(nullptr, sizeof good));
}
