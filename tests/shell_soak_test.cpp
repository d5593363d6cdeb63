// Long scripted runs of every game, one and two players: random moves and an
// A press every ten seconds, so that every ended game starts again and the
// run keeps playing to its last frame instead of redrawing an end banner. The
// debug lines must keep changing in every stretch of the run; the sanitizer
// build is where these earn their keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

constexpr int FRAMES = 300000;  // 83 minutes of play
constexpr int A_EVERY = 600;    // frames between A presses
constexpr int STRETCHES = 6;    // each must show play

struct move {
    const char* button;
    int shortest, longest;  // hold, in frames after the first
};

struct soak_case {
    const char* game;
    int players;
    std::vector<const char*> held;  // held from start to end
    std::vector<move> moves;
    // Debug fields that must take more than one value in every stretch.
    std::vector<const char*> changing;
};

// The script is limited to 1024 pieces, which over this many frames is one
// piece every five seconds: too few for random moves to fill a well's row,
// so the drop's score stays 0 and its sign of play is matches that end and
// start again. The runner always runs right and spends its pieces on jumps.
const soak_case CASES[] = {
    {"drop", 1, {}, {{"left", 1, 40}, {"right", 1, 40}, {"down", 30, 200}, {"b", 0, 0}}, {"over"}},
    {"drop", 2, {}, {{"left", 1, 40}, {"right", 1, 40}, {"down", 30, 200}, {"b", 0, 0}}, {"over"}},
    {"capsule",
     1,
     {},
     {{"left", 1, 40}, {"right", 1, 40}, {"down", 30, 200}, {"b", 0, 0}},
     {"sc", "state"}},
    {"capsule", 2, {}, {{"left", 1, 40}, {"right", 1, 40}, {"down", 30, 200}, {"b", 0, 0}}, {"sc"}},
    {"runner",
     1,
     {"right"},
     {{"a", 5, 40}, {"a", 5, 40}, {"left", 1, 30}, {"down", 5, 30}},
     {"sc", "lives"}},
    {"runner",
     2,
     {"right"},
     {{"a", 5, 40}, {"a", 5, 40}, {"left", 1, 30}, {"down", 5, 30}},
     {"sc", "lives"}},
};

// A full script table: the holds, an A every A_EVERY frames (taking turns
// between the players), and random moves of random players for the rest.
std::string soak_script(const soak_case& c) {
    uint32_t s = 20261u;
    auto next = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return static_cast<int>((s >> 8) % n);
    };
    std::vector<std::string> pieces;
    auto player = [&](int p) { return std::string(p == 1 ? "@1" : ""); };
    for (const char* b : c.held)
        for (int p = 0; p < c.players; ++p)
            pieces.push_back("0-" + std::to_string(FRAMES) + ":" + b + player(p));
    for (int f = 0, k = 0; f < FRAMES; f += A_EVERY, ++k)
        pieces.push_back(std::to_string(f + next(A_EVERY / 2)) + ":a" + player(k % c.players));
    while (pieces.size() < 1024) {
        const move& m = c.moves[next(static_cast<uint32_t>(c.moves.size()))];
        const int from = next(FRAMES);
        const int len = m.shortest + next(static_cast<uint32_t>(m.longest - m.shortest + 1));
        std::string piece = std::to_string(from);
        if (len > 0) piece += "-" + std::to_string(from + len);
        pieces.push_back(piece + ":" + m.button + player(next(2) % c.players));
    }
    std::string out;
    for (const auto& p : pieces) out += (out.empty() ? "" : ",") + p;
    return out;
}

// The value of every `name=` field of a debug line, players joined by '|'.
std::string field(const std::string& line, const std::string& name) {
    std::string out;
    for (size_t at = line.find(' ' + name + '='); at != std::string::npos;
         at = line.find(' ' + name + '=', at + 1)) {
        const size_t from = at + name.size() + 2;
        out += line.substr(from, line.find(' ', from) - from) + '|';
    }
    return out;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const soak_case& c, std::ostream* os) {
    *os << c.game << ", " << c.players << (c.players == 1 ? " player" : " players");
}

class Soak : public testing::TestWithParam<soak_case> {};

TEST_P(Soak, KeepsPlayingToTheLastFrame) {
    const soak_case& c = GetParam();
    const auto r = omx_test::run_ombrix({"--game", c.game, "--players", std::to_string(c.players),
                                         "--seed", "7", "--frames", std::to_string(FRAMES),
                                         "--debug", "60", "--script", soak_script(c)});
    ASSERT_EQ(r.code, 0) << r.err.substr(0, 4000);
    const auto lines = omx_test::debug_lines(r.err);
    ASSERT_EQ(lines.size(), static_cast<size_t>(FRAMES / 60)) << r.err.substr(0, 4000);
    EXPECT_EQ(lines.size(), omx_test::lines_of(r.err).size()) << "only debug lines are printed";

    const size_t per = lines.size() / STRETCHES;
    for (int w = 0; w < STRETCHES; ++w) {
        for (const char* name : c.changing) {
            std::set<std::string> seen;
            for (size_t i = w * per; i < (w + 1) * per; ++i) seen.insert(field(lines[i], name));
            EXPECT_GT(seen.size(), 1u) << name << " stays " << *seen.begin() << " over frames "
                                       << w * per * 60 << " to " << ((w + 1) * per - 1) * 60;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGame, Soak, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<soak_case>& i) {
                             return std::string(i.param.game) +
                                    (i.param.players == 1 ? "OnePlayer" : "TwoPlayers");
                         });

}  // namespace
