// The recording format on its own: what the writer puts in a file line by
// line, that the reader gives back every step and event of it, and the answer
// to every kind of bad file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "record/recording.h"
#include "tests/harness.h"

namespace {

// Drives the recording writer and reader directly, with no game behind them, and compares their
// text, status codes and error messages exactly. The `writer` fixture records into a real
// temporary file and hands back its text from close(), while read_text() feeds a string to the
// reader as a stream; the round-trip test joins the two. Both sides share the GAMES table and
// HEADER, so the header text, the fixture's start values and the line numbers in the expected
// messages have to change together. The tests of refused paths and lowered limits go through
// omx_rec_load instead, because they need real paths.
const omx_game DROP = {"drop",  "STACK PIT", nullptr, nullptr, 2,
                       nullptr, nullptr,     nullptr, nullptr, nullptr};
const omx_game RUNNER = {"runner", "LEDGE LEAPER", nullptr, nullptr, 2,
                         nullptr,  nullptr,        nullptr, nullptr, nullptr};
// The order matters: a recording names its game, but the start values hold an index into this
// table. The fixture starts game 1, which must come out as "game runner" and read back as 1.
const omx_game* const GAMES[] = {&DROP, &RUNNER};

const std::string HEADER =
    "ombrix-recording 1\nprogram 1.0.0\nseed 77\nplayers 2\ndemo 0\ngame runner\nlevel 3\n"
    "scanlines 1\n";

struct read_result {
    omx_rec_status status;
    std::string message;
    omx_replay replay;
};

// Reads `text` as if it were a file named s.rec, the name that then opens the expected messages.
// The stream gets an explicit size, so a NUL byte inside the text reaches the reader instead of
// ending the input.
read_result read_text(const std::string& text) {
    read_result r;
    // fmemopen takes a writable buffer, and that buffer must outlive the stream, so the copy stays
    // in scope until after fclose.
    std::string copy = text;
    FILE* f = fmemopen(copy.data(), copy.size(), "r");
    // fmemopen refuses a size of 0; an empty file is an empty temporary one.
    if (!f) f = std::tmpfile();
    char message[320];
    r.status = omx_rec_read(f, "s.rec", GAMES, 2, &r.replay, message, sizeof message);
    // Copied whatever the status, so this relies on the reader leaving a terminated string in the
    // buffer on success as well.
    r.message = message;
    std::fclose(f);
    return r;
}

// A writer session into a temporary file; returns what it wrote.
struct writer {
    std::string dir = omx_test::temp_dir();
    // Built from `dir`, which therefore has to be declared first: members are initialised in
    // declaration order.
    std::string path = dir + "/s.rec";
    omx_recorder rec;
    // The number of the next step to write, and so also the count written so far. An event
    // recorded at this number comes before the step that carries it.
    int32_t step = 0;
    writer() {
        const omx_rec_start start = {77, 2, false, 1, 3, true};
        EXPECT_TRUE(omx_rec_open(&rec, path.c_str(), "1.0.0", start, GAMES, 2));
    }
    // Writes n steps with the same buttons held, one call per step as a running game would.
    // Joining them into runs is left to the recorder, which is what the first test looks at.
    void steps(int n, omx_rec_buttons p1, omx_rec_buttons p2 = 0) {
        const omx_rec_buttons held[2] = {p1, p2};
        for (int i = 0; i < n; ++i) omx_rec_step(&rec, step++, held);
    }
    // Finishes the recording before reading it, so that the end line is in the text, then deletes
    // the file and its folder. The returned string is the only copy left, so call this once and
    // last. The file goes first because rmdir takes only an empty folder.
    std::string close() {
        EXPECT_TRUE(omx_rec_close(&rec));
        std::string text = omx_test::slurp(path);
        std::remove(path.c_str());
        rmdir(dir.c_str());
        return text;
    }
};

// The BTN_ values are bit positions, not masks, so each has to be shifted before buttons can be
// combined with |.
constexpr omx_rec_buttons bit(int b) {
    return static_cast<omx_rec_buttons>(1u << b);
}

}  // namespace

TEST(Recording, RunsOfIdenticalStepsAreOneLineOfAtMostASecond) {
    writer w;
    // 130 idle steps are more than two full runs of 60, so they come out as 0-59, 60-119 and the
    // remaining ten, 120-129.
    w.steps(130, 0);
    w.steps(1, bit(BTN_RIGHT) | bit(BTN_A));
    w.steps(4, bit(BTN_L) | bit(BTN_R), bit(BTN_DOWN));
    // 130 + 1 + 4 steps are written, so both events fall on step 135. They split the run although
    // the same buttons stay held after them: 131-134 before, 135-136 after.
    omx_rec_event(&w.rec, w.step, REC_F3);
    omx_rec_event(&w.rec, w.step, REC_ESCAPE);
    w.steps(2, bit(BTN_L) | bit(BTN_R), bit(BTN_DOWN));
    omx_rec_event(&w.rec, w.step, REC_QUIT);
    // The steps written are 0 to 136. The quit is on 137, a step that never ran, and the end line
    // gives the step count, also 137.
    EXPECT_EQ(w.close(), HEADER +
                             "0-59 - -\n"
                             "60-119 - -\n"
                             "120-129 - -\n"
                             "130 right+a -\n"
                             "131-134 l+r down\n"
                             "135 f3\n"
                             "135 escape\n"
                             "135-136 l+r down\n"
                             "137 quit\n"
                             "end 137\n");
}

TEST(Recording, EveryStepAndEventReadsBackAsWritten) {
    // Every button of both players over a few thousand steps, with runs of
    // every length and events between them.
    writer w;
    // Two entries for each step: player 1 at 2 * step, player 2 at 2 * step + 1.
    std::vector<omx_rec_buttons> held;
    std::vector<std::pair<int32_t, int>> events;
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    uint32_t s = 12345;
    auto next = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat quickly, so the lowest
        // eight are dropped before the remainder is taken.
        return (s >> 8) % n;
    };
    // The last run may go past 3000, up to step count 3099, so the checks below compare with
    // w.step and not with the constant.
    while (w.step < 3000) {
        if (next(8) == 0) {
            const int e = static_cast<int>(next(REC_EVENT_COUNT));
            events.push_back({w.step, e});
            omx_rec_event(&w.rec, w.step, static_cast<omx_rec_ev>(e));
        }
        // Values 0 to 1023 cover every combination of ten button bits, opposite directions
        // included.
        const auto p1 = static_cast<omx_rec_buttons>(next(1024));
        const auto p2 = static_cast<omx_rec_buttons>(next(4) == 0 ? next(1024) : 0);
        const int n = 1 + static_cast<int>(next(100));
        for (int i = 0; i < n; ++i) held.push_back(p1), held.push_back(p2);
        w.steps(n, p1, p2);
    }
    const read_result r = read_text(w.close());
    ASSERT_EQ(r.status, REC_OK) << r.message;
    // A copy that can be changed, since asking for an event uses it up.
    omx_replay p = r.replay;
    EXPECT_EQ(p.length, w.step);
    EXPECT_EQ(p.start.seed, 77u);
    EXPECT_EQ(p.start.players, 2);
    EXPECT_EQ(p.start.game, 1);
    EXPECT_EQ(p.start.level, 3);
    EXPECT_EQ(std::string(p.program), "1.0.0");
    size_t next_event = 0;
    for (int32_t step = 0; step < w.step; ++step) {
        // Several events may share a step, so ask until -1 comes back. next_event runs on across
        // steps, which checks the order of the events as well as their steps.
        for (int e; (e = omx_replay_event(&p, step)) >= 0; ++next_event) {
            ASSERT_LT(next_event, events.size());
            EXPECT_EQ(events[next_event], std::make_pair(step, e));
        }
        omx_rec_buttons got[2];
        omx_replay_held(&p, step, got);
        ASSERT_EQ(got[0], held[2 * static_cast<size_t>(step)]) << "step " << step;
        ASSERT_EQ(got[1], held[2 * static_cast<size_t>(step) + 1]) << "step " << step;
    }
    // Catches events that were lost. Each one written was followed by at least one step, so none
    // can sit at w.step, where the loop above does not ask.
    EXPECT_EQ(next_event, events.size());
}

TEST(Recording, PeopleMayEditIt) {
    // Comments, blank lines, CRLF, buttons in any order, gaps between runs
    // (nothing held there), no end line: the replay ends after the last step.
    const read_result r = read_text(
        "ombrix-recording 1\r\n# a bug report\nprogram 1.0.0\ngame -\nseed 4294967295\n"
        "players 1\ndemo 1\nlevel -2\nscanlines 0\n\n0-9\ta+right  -   # jump\n20 escape\n"
        "20-24 - select+b+b\n");
    ASSERT_EQ(r.status, REC_OK) << r.message;
    omx_replay p = r.replay;
    // The largest seed that fits in 32 bits; one more is refused in the bad-file cases.
    EXPECT_EQ(p.start.seed, 4294967295u);
    EXPECT_EQ(p.start.game, -1);
    EXPECT_EQ(p.start.level, -2);
    EXPECT_TRUE(p.start.demo);
    EXPECT_FALSE(p.start.scanlines);
    // Without an end line the length is the last step plus one: 24 + 1.
    EXPECT_EQ(p.length, 25);
    omx_rec_buttons h[2];
    omx_replay_held(&p, 9, h);
    EXPECT_EQ(h[0], bit(BTN_A) | bit(BTN_RIGHT));
    // Step 15 lies in the gap between the run 0-9 and the next line, at step 20.
    omx_replay_held(&p, 15, h);
    EXPECT_EQ(h[0] | h[1], 0);
    EXPECT_EQ(omx_replay_event(&p, 20), REC_ESCAPE);
    // The event was handed out by the call before, so the same step now has none left.
    EXPECT_EQ(omx_replay_event(&p, 20), -1);
    omx_replay_held(&p, 20, h);
    // The line says select+b+b: a button named twice counts once.
    EXPECT_EQ(h[1], bit(BTN_B) | bit(BTN_SELECT));
    omx_replay_held(&p, 25, h);
    EXPECT_EQ(h[0] | h[1], 0);
}

// Each case has one fault, and the whole message is compared, line number included. Steps stop at
// 2147483646 so that the count, one higher, still fits in 32 signed bits. After a run 0-9 an event
// on step 9 is already out of order; step 10 would be the first allowed.
TEST(Recording, BadFilesAreAnsweredWithTheirLine) {
    // Far over the limit for a line but well under the one for a file, so the answer has to be
    // about the line.
    const std::string big(5 * 1024 * 1024, 'a');
    const struct {
        // A std::string rather than a C string, because one case holds a NUL byte and gives its
        // length, 7, explicitly.
        std::string text;
        const char* message;
    } cases[] = {
        {"", "s.rec:1: the file is empty: not an ombrix recording"},
        {"P6\n320 240\n255\n",
         "s.rec:1: not an ombrix recording (it starts with no "
         "'ombrix-recording 1')"},
        {"ombrix-recording 2\n", "s.rec:1: format version 2 is newer than this program reads (1)"},
        {"ombrix-recording 0\n",
         "s.rec:1: not an ombrix recording (it starts with no "
         "'ombrix-recording 1')"},
        {HEADER + "0-9 a+jump -\n", "s.rec:9: unknown button 'jump'"},
        {HEADER + "0-9 a+ -\n", "s.rec:9: unknown button ''"},
        {HEADER + "0-9 - -\n5 a -\n", "s.rec:10: step 5 is out of order"},
        {HEADER + "0-9 - -\n9 quit\n", "s.rec:10: step 9 is out of order"},
        {HEADER + "4 quit\n3 - -\n", "s.rec:10: step 3 is out of order"},
        {HEADER + "9-5 - -\n", "s.rec:9: the steps 9-5 run backwards"},
        {HEADER + "2147483647 - -\n",
         "s.rec:9: step number 2147483647 is out of range (0 to 2147483646)"},
        {HEADER + "end 2147483648\n",
         "s.rec:9: step count 2147483648 is out of range (0 to 2147483647)"},
        {HEADER + "0-99999999999999999999999 - -\n",
         "s.rec:9: step number 99999999999999999999999 is out of range (0 to 2147483646)"},
        {HEADER + "1x - -\n", "s.rec:9: bad step number '1x'"},
        {HEADER + "3 jump\n", "s.rec:9: unknown event 'jump' (a run gives both players' buttons)"},
        {HEADER + "3 a\n", "s.rec:9: player 2's buttons are missing"},
        {HEADER + "0-59 -\n", "s.rec:9: player 2's buttons are missing"},
        {HEADER + "0-59 right+a\n", "s.rec:9: player 2's buttons are missing"},
        {HEADER + "3\n", "s.rec:9: both players' buttons are missing"},
        {HEADER + "0-59 quit\n", "s.rec:9: an event is on one step, not '0-59'"},
        {HEADER + "3 a - - -\n", "s.rec:9: too many fields"},
        {HEADER + "0-9 - -\nend 5\n", "s.rec:10: the end comes before the last step"},
        {HEADER + "end 5\n0 - -\n", "s.rec:10: a line after the end"},
        {HEADER + "0 - -\nseed 3\n", "s.rec:10: 'seed' after the first step"},
        {HEADER + "speed 3\n", "s.rec:9: unknown line 'speed'"},
        {HEADER + "online guest\n", "s.rec:9: 'online' takes host, join or watch"},
        {HEADER + "online host\nonline join\n", "s.rec:10: 'online' given twice"},
        {HEADER + "0 - -\nonline host\n", "s.rec:10: 'online' after the first step"},
        {"ombrix-recording 1\nprogram 1\nseed 1\nplayers 1\n0 - -\n",
         "s.rec:5: no 'demo' line before the steps"},
        {"ombrix-recording 1\nseed 1\n", "s.rec:3: no 'program' line before the steps"},
        {"ombrix-recording 1\nseed 1\nseed 2\n", "s.rec:3: 'seed' given twice"},
        {"ombrix-recording 1\nseed 0\n", "s.rec:2: seed '0' is not a number from 1 to 4294967295"},
        {"ombrix-recording 1\nseed 4294967296\n",
         "s.rec:2: seed '4294967296' is not a number from 1 to 4294967295"},
        {"ombrix-recording 1\nplayers 3\n", "s.rec:2: players '3' is not 1 or 2"},
        {"ombrix-recording 1\ndemo yes\n", "s.rec:2: demo 'yes' is not 0 or 1"},
        {"ombrix-recording 1\ngame chess\n", "s.rec:2: unknown game 'chess'"},
        {"ombrix-recording 1\nlevel 2147483648\n",
         "s.rec:2: level '2147483648' is not a 32-bit number"},
        {"ombrix-recording 1\nlevel\n", "s.rec:2: 'level' takes one value"},
        {HEADER + "0 - -\n" + big + "\n", "s.rec:10: the line is longer than 4096 bytes"},
        {HEADER + std::string("0 a\0 -\n", 7), "s.rec:9: binary byte 0x00: not a text recording"},
        {"\x7f"
         "ELF\x02\x01",
         "s.rec:1: binary byte 0x7f: not a text recording"},
        {HEADER + "0 - -\n1 " + std::string(40, 'x') + " -\n",
         "s.rec:10: unknown button 'xxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {HEADER + "60 check 0123456789ABCDEF\n",
         "s.rec:9: checksum '0123456789ABCDEF' is not 16 hex digits"},
        {HEADER + "60 check 123\n", "s.rec:9: checksum '123' is not 16 hex digits"},
        {HEADER + "60-61 check 0123456789abcdef\n", "s.rec:9: a check is on one step, not '60-61'"},
        {HEADER + "0-9 - -\n5 check 0123456789abcdef\n", "s.rec:10: step 5 is out of order"},
    };
    for (const auto& c : cases) {
        const read_result r = read_text(c.text);
        EXPECT_EQ(r.status, REC_BAD) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(Recording, ACutLastLineIsReportedAndLeftOut) {
    // The missing newline marks the last line as cut. "20-2" may be the start of "20-29", so it is
    // left out rather than refused as a range that runs backwards.
    const read_result r = read_text(HEADER + "0-9 - -\n10-19 a -\n20-2");
    ASSERT_EQ(r.status, REC_TRUNCATED);
    EXPECT_EQ(r.message, "s.rec:11: the last line is cut short; replaying up to the line before");
    EXPECT_EQ(r.replay.length, 20);
    EXPECT_EQ(r.replay.entries.size(), 2u);

    // Cut inside the header, nothing is left to replay.
    const read_result h = read_text("ombrix-recording 1\nprogram 1.0.0\nseed 7");
    // "seed 7" could be the start of "seed 77", so the value is dropped and the seed counts as
    // absent.
    EXPECT_EQ(h.status, REC_BAD);
    EXPECT_EQ(h.message, "s.rec:3: no 'seed' line before the steps");
    const read_result first = read_text("ombrix-rec");
    EXPECT_EQ(first.status, REC_BAD);
    EXPECT_EQ(first.message,
              "s.rec:1: not an ombrix recording (it starts with no 'ombrix-recording 1')");
}

TEST(Recording, FilesThatCannotBeOpenedOrWritten) {
    omx_replay p;
    char message[320];
    EXPECT_EQ(omx_rec_load("/nonexistent/s.rec", GAMES, 2, &p, message, sizeof message), REC_BAD);
    EXPECT_STREQ(message, "/nonexistent/s.rec:0: cannot be opened: No such file or directory");
    // Only a regular file is read: a pipe with no writer would hold the
    // program for ever, and a device could feed it for ever.
    const std::string fifo = omx_test::temp_dir() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/"), std::string("/dev/zero"), fifo}) {
        EXPECT_EQ(omx_rec_load(path.c_str(), GAMES, 2, &p, message, sizeof message), REC_BAD);
        EXPECT_EQ(message, path + ":0: is not a regular file (a recording is read from a file)");
    }
    unlink(fifo.c_str());
    // The folder's path is the part of `fifo` before its last slash; the pipe must be gone before
    // the folder can be removed.
    rmdir(fifo.substr(0, fifo.rfind('/')).c_str());

    const omx_rec_start start = {1, 1, false, -1, 1, true};
    omx_recorder r;
    EXPECT_FALSE(omx_rec_open(&r, "/nonexistent/s.rec", "1.0.0", start, GAMES, 2));
    // Closing after a failed open is allowed and reports the failure again.
    EXPECT_FALSE(omx_rec_close(&r));

    // A full disk takes the header into the buffer and fails at the flush.
    ASSERT_TRUE(omx_rec_open(&r, "/dev/full", "1.0.0", start, GAMES, 2));
    const omx_rec_buttons none[2] = {0, 0};
    omx_rec_step(&r, 0, none);
    omx_rec_flush(&r);
    EXPECT_TRUE(r.failed);
    // Steps may still come after a failure, as a game would keep sending them; they must do no
    // harm, and the close below still returns false.
    omx_rec_step(&r, 1, none);
    EXPECT_FALSE(omx_rec_close(&r));
}

TEST(Recording, TheReaderIsBoundedAndShowsOnlyCleanText) {
    // A byte order mark, as an editor may save one, is skipped.
    const std::string body = HEADER + "0-9 a -\nend 10\n";
    const read_result bom = read_text("\xef\xbb\xbf" + body);
    ASSERT_EQ(bom.status, REC_OK) << bom.message;
    EXPECT_EQ(bom.replay.length, 10);
    EXPECT_EQ(bom.replay.entries.size(), 1u);

    // No file grows the reader past 64 MB, whatever its lines hold.
    std::string huge = HEADER;
    // 4002 bytes without the newline, under the 4096 allowed for a line, so only the size of the
    // file can stop the reader.
    const std::string comment = "# " + std::string(4000, 'x') + "\n";
    while (huge.size() <= static_cast<size_t>(REC_MAX_BYTES)) huge += comment;
    const read_result big = read_text(huge);
    EXPECT_EQ(big.status, REC_BAD);
    // Cuts off "s.rec:" and the line number, which depends on how many comment lines fit under the
    // limit.
    EXPECT_EQ(big.message.substr(big.message.find(": ")),
              ": the file is larger than 67108864 (64 MB) bytes");

    // The version a file names is shown in a warning: control bytes, the
    // 8-bit CSI among them, never reach the terminal.
    std::string odd = HEADER;
    // Each of the two bytes outside ASCII becomes one '?', while the printable "[2J" between them
    // stays. An odd version is no error, so the status is still REC_OK.
    odd.replace(odd.find("1.0.0"), 5, "1\x9b[2J\xff");
    const read_result shown = read_text(odd + "0 - -\n");
    ASSERT_EQ(shown.status, REC_OK) << shown.message;
    EXPECT_STREQ(shown.replay.program, "1?[2J?");
}

TEST(Recording, TheHeaderIsInTheFileAsSoonAsItOpens) {
    writer w;
    // Nothing flushed by hand and no step yet: a crash now still leaves a
    // file that replays.
    const read_result early = read_text(omx_test::slurp(w.path));
    EXPECT_EQ(early.status, REC_OK) << early.message;
    EXPECT_EQ(early.replay.start.seed, 77u);
    w.steps(3, 0);
    // Called for its clean-up; the returned text is not needed here.
    w.close();
}

// The loader's limits, lowered so that small files reach them: a line or a
// file of exactly the limit is read, a byte more is refused with its line,
// and a byte order mark counts against neither.
TEST(Recording, TheLoaderStopsAtItsLimitsAndNotBefore) {
    const std::string body = HEADER + "0-9 a -\nend 10\n";
    const int64_t size = static_cast<int64_t>(body.size());
    const std::string longest = "ombrix-recording 1";  // the longest line of `body`
    const int line = static_cast<int>(longest.size());
    const struct {
        std::string text;
        // The longest line first, then the largest file, both in bytes.
        omx_rec_limits limits;
        std::string message;  // after "PATH:", or "" when the file is read
    } cases[] = {
        {body, {line, size}, ""},
        {"\xef\xbb\xbf" + body, {line, size}, ""},
        {body, {line - 1, size}, "1: the line is longer than 17 bytes"},
        {body + "# " + std::string(line - 2, 'x') + "\n", {line, REC_MAX_BYTES}, ""},
        {body + "# " + std::string(line - 1, 'x') + "\n",
         {line, REC_MAX_BYTES},
         "11: the line is longer than 18 bytes"},
        {body,
         {line, size - 1},
         "10: the file is larger than " + std::to_string(size - 1) + " bytes"},
        {body, {REC_MAX_LINE, 1}, "1: the file is larger than 1 bytes"},
        {body, {REC_MAX_LINE, int64_t{2} << 20}, ""},
    };
    const std::string dir = omx_test::temp_dir(), path = dir + "/s.rec";
    for (const auto& c : cases) {
        omx_test::write_file(path, c.text);
        omx_replay p;
        char message[320];
        const omx_rec_status s =
            omx_rec_load(path.c_str(), GAMES, 2, &p, message, sizeof message, c.limits);
        if (c.message.empty()) {
            EXPECT_EQ(s, REC_OK) << message;
            // The cases that are read add at most a byte order mark or a comment to `body`, so its
            // "end 10" sets the length in all of them.
            EXPECT_EQ(p.length, 10);
        } else {
            EXPECT_EQ(s, REC_BAD);
            EXPECT_EQ(message, path + ":" + c.message);
        }
    }
    std::remove(path.c_str());
    rmdir(dir.c_str());
}
