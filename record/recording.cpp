// Recorded sessions: the writer, which keeps a file valid line by line as the
// session goes, and the reader, which takes outside input and so checks every
// byte, every number and the order of the steps before anything replays. The
// format is in recording.h and docs/recordings.md.
#include "record/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/file.h"

namespace {

constexpr const char* MAGIC = "ombrix-recording";

// Indexed by omx_rec_ev, so the order must follow that enum. The writer prints from this table and
// the reader searches it, so renaming an entry makes older recordings unreadable.
constexpr const char* EVENT_NAMES[REC_EVENT_COUNT] = {"escape", "f3",    "f11",
                                                      "quit",   "focus", "rewind"};

// "-" for no buttons, else their names joined by '+', in button order. The
// longest is 37 bytes.
void buttons_text(omx_rec_buttons bits, char out[48]) {
    char* p = out;
    for (int b = 0; b < BTN_COUNT; ++b) {
        if (!(bits >> b & 1)) continue;
        if (p != out) *p++ = '+';
        for (const char* s = BTN_NAMES[b]; *s;) *p++ = *s++;
    }
    // Nothing was appended, so no button is held. The dash keeps the field from being empty; the
    // reader splits lines on blanks and would otherwise count one field too few.
    if (p == out) *p++ = '-';
    *p = '\0';
}

// The first failure latches: it prints once and sets failed, which turns put and omx_rec_flush
// into no-ops. The stream stays open here, and omx_rec_close still closes it. An err of 0 is
// reported as EIO, so the message carries a reason even when errno was not set.
void fail(omx_recorder* r, int err) {
    if (r->failed) return;
    r->failed = true;
    std::fprintf(stderr, "[ombrix] FAILED to write %s: %s\n", r->path,
                 std::strerror(err != 0 ? err : EIO));
}

void put(omx_recorder* r, const char* line) {
    if (r->failed || !r->f) return;
    if (std::fputs(line, r->f) < 0) fail(r, errno);
}

// Closes the open run and writes it as one line. Its last step is steps - 1, so steps must not yet
// count a step that belongs to the next run. With run_from 60 and steps 64 the line starts
// "60-63"; with steps 61 it starts with "60" alone. Without an open run it does nothing, so
// callers need not check first.
void write_run(omx_recorder* r) {
    if (!r->run_open) return;
    r->run_open = false;
    char a[48], b[48], line[160];
    buttons_text(r->run_held[0], a);
    buttons_text(r->run_held[1], b);
    const int32_t to = r->steps - 1;
    if (to == r->run_from)
        std::snprintf(line, sizeof line, "%d %s %s\n", r->run_from, a, b);
    else
        std::snprintf(line, sizeof line, "%d-%d %s %s\n", r->run_from, to, a, b);
    put(r, line);
}

}  // namespace

omx_rec_buttons omx_rec_pack(const bool held[BTN_COUNT]) {
    omx_rec_buttons bits = 0;
    for (int b = 0; b < BTN_COUNT; ++b)
        if (held[b]) bits = static_cast<omx_rec_buttons>(bits | 1u << b);
    return bits;
}

void omx_rec_unpack(omx_rec_buttons bits, bool held[BTN_COUNT]) {
    for (int b = 0; b < BTN_COUNT; ++b) held[b] = (bits >> b & 1) != 0;
}

bool omx_rec_open(omx_recorder* r, const char* path, const char* version,
                  const omx_rec_start& start, const omx_game* const* games, int game_count) {
    // Made as a picture is, so a link planted at the name is replaced and its
    // target never written; the file takes its name with its header in it,
    // and is then written where it stands, so a crash leaves what it had.
    // Once named, the stream is the recorder's.
    omx_file o;
    // The recorder is reset before fail runs, because fail reads the failed flag and prints the
    // path. It is left with no stream, so later calls on it write nothing.
    if (!omx_file_open(&o, path)) {
        *r = omx_recorder{};
        r->path = path;
        fail(r, o.err);
        return false;
    }
    omx_rec_begin(r, o.f, path, version, start, games, game_count);
    // omx_rec_begin has already flushed the header, so a write error shows in failed by now and
    // the file is published only with a complete header handed to the system.
    if (!r->failed && !omx_file_publish(&o)) fail(r, o.err);
    // A header that cannot be written leaves whatever was at the name.
    if (r->failed) {
        omx_file_abort(&o);
        // With f null, put, omx_rec_flush and omx_rec_close leave the aborted stream alone, and
        // omx_rec_close returns false because failed is set.
        r->f = nullptr;
    }
    return true;
}

void omx_rec_begin(omx_recorder* r, FILE* f, const char* path, const char* version,
                   const omx_rec_start& start, const omx_game* const* games, int game_count) {
    *r = omx_recorder{};
    // Only the pointer is kept, and fail prints it later, so the string must outlive the recorder.
    r->path = path;
    r->f = f;
    // An index outside the list, such as -1 for the launcher, is written as "-", which the reader
    // turns back into -1.
    const char* game = start.game >= 0 && start.game < game_count ? games[start.game]->id : "-";
    char header[512];
    // The reader requires all seven settings and refuses a seed of 0 or a player count other than
    // 1 or 2, so the caller must pass values in range. The version is cut to 31 bytes, the most
    // that fits the reader's 32-byte program field with its NUL.
    std::snprintf(header, sizeof header,
                  "%s %d\nprogram %.31s\nseed %u\nplayers %d\ndemo %d\ngame %.31s\nlevel "
                  "%d\nscanlines %d\n",
                  MAGIC, REC_FORMAT, version, start.seed, start.players, start.demo ? 1 : 0, game,
                  start.level, start.scanlines ? 1 : 0);
    put(r, header);
    // A crash in the first second still leaves a header that replays.
    omx_rec_flush(r);
}

// Extends the open run while both players' buttons stay the same, else writes it and starts
// another. A step other than the next expected one is ignored, so calling twice for a step records
// it once. The last step taken is INT32_MAX - 1, which leaves steps at INT32_MAX, the largest
// count the reader accepts on the end line.
void omx_rec_step(omx_recorder* r, int32_t step, const omx_rec_buttons held[2]) {
    // A run past the counter's range stays on its last step; that step is
    // recorded once.
    if (step != r->steps || r->steps == INT32_MAX) return;
    // This must come before steps is raised: write_run takes steps - 1 as the last step of the old
    // run, and that is the step before this one.
    if (r->run_open && (held[0] != r->run_held[0] || held[1] != r->run_held[1])) write_run(r);
    if (!r->run_open) {
        r->run_open = true;
        r->run_from = step;
        r->run_held[0] = held[0];
        r->run_held[1] = held[1];
    }
    ++r->steps;
    // Here steps already counts this step. A run from step 0 reaches 60 - 0 >= 60 after step 59
    // and goes out as "0-59"; step 60 then opens a new run even if the buttons have not changed.
    if (r->steps - r->run_from >= REC_MAX_RUN) write_run(r);
}

void omx_rec_event(omx_recorder* r, int32_t step, omx_rec_ev e) {
    if (step != r->steps || e < 0 || e >= REC_EVENT_COUNT) return;
    // The open run covers steps before this one, so it has to be written first; the reader refuses
    // lines that go back in step order. The step count does not move, so several events may share
    // a step and are kept in call order.
    write_run(r);
    char line[48];
    std::snprintf(line, sizeof line, "%d %s\n", step, EVENT_NAMES[e]);
    put(r, line);
}

void omx_rec_check(omx_recorder* r, int32_t step, uint64_t sum) {
    if (step != r->steps) return;
    write_run(r);
    char line[48];
    // Zero-padded lower-case hex, because the reader takes exactly 16 digits and no capitals.
    std::snprintf(line, sizeof line, "%d check %016llx\n", step,
                  static_cast<unsigned long long>(sum));
    put(r, line);
}

void omx_rec_role(omx_recorder* r, const char* role) {
    // This sees only recorded steps. An event or a check on step 0 leaves steps at 0 but already
    // ends the header for the reader, so the role has to be written before those as well.
    if (r->steps != 0) return;
    char line[32];
    std::snprintf(line, sizeof line, "online %.8s\n", role);
    put(r, line);
}

// Passes on only lines already put. A run still open stays in the recorder until write_run, so a
// flush does not bring the file up to the current step.
void omx_rec_flush(omx_recorder* r) {
    if (r->failed || !r->f) return;
    if (std::fflush(r->f) != 0) fail(r, errno);
}

// The last run goes out before the end line, whose count would otherwise run ahead of the steps
// listed. Once closed, f is null and another call just repeats the result.
bool omx_rec_close(omx_recorder* r) {
    if (!r->f) return !r->failed;
    write_run(r);
    char line[32];
    std::snprintf(line, sizeof line, "end %d\n", r->steps);
    put(r, line);
    omx_rec_flush(r);
    // The end line is on the disk before the program says the run is over;
    // a device or a pipe has nothing to sync.
    struct stat st;
    const int fd = fileno(r->f);
    // The flush above moved the bytes from stdio to the system; fsync then moves them to the disk,
    // so the order matters.
    if (!r->failed && fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0)
        fail(r, errno);
    // Runs even after an earlier failure, so that the stream is released. A second error is then
    // not printed, since fail reports only the first.
    if (std::fclose(r->f) != 0) fail(r, errno);
    r->f = nullptr;
    return !r->failed;
}

// ---- reading ----

namespace {

// A view into the line buffer, with no NUL of its own, so its length must go with it. It is valid
// only until the next line is read; whatever has to last is copied out or converted.
struct token {
    const char* s;
    size_t n;
    bool is(const char* word) const {
        return std::strlen(word) == n && std::memcmp(s, word, n) == 0;
    }
};

// A token as it may be shown in a message: printable, at most 24 bytes.
struct shown {
    // Room for 24 bytes, three dots and the NUL, 28 in all. As a temporary, shown(t).text lives
    // until the end of the full expression, which is long enough for the call to bad that uses it.
    char text[32];
    explicit shown(token t) {
        size_t n = 0;
        for (; n < t.n && n < 24; ++n) {
            const unsigned char c = static_cast<unsigned char>(t.s[n]);
            text[n] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
        }
        if (n < t.n) {
            std::memcpy(text + n, "...", 3);
            n += 3;
        }
        text[n] = '\0';
    }
};

// Digits only, at most `max`.
bool read_number(token t, uint64_t max, uint64_t* out) {
    if (t.n == 0) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < t.n; ++i) {
        if (t.s[i] < '0' || t.s[i] > '9') return false;
        // The limit is tested after each digit, so v is at most max before the next
        // multiplication. The largest max passed here is UINT32_MAX, and ten times that plus 9
        // fits easily in 64 bits, however long the digit string is. Leading zeros are accepted.
        v = v * 10 + static_cast<uint64_t>(t.s[i] - '0');
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// Lets step_number tell text that is no number from a number that is too large, which read_number
// reports alike.
bool all_digits(token t) {
    for (size_t i = 0; i < t.n; ++i)
        if (t.s[i] < '0' || t.s[i] > '9') return false;
    return t.n > 0;
}

// The values index SETTING_NAMES and reader::have, so all three must keep the same order and
// length.
enum setting { S_PROGRAM, S_SEED, S_PLAYERS, S_DEMO, S_GAME, S_LEVEL, S_SCANLINES, S_COUNT };
constexpr const char* SETTING_NAMES[S_COUNT] = {"program", "seed",  "players",  "demo",
                                                "game",    "level", "scanlines"};

// The state of one read, carried from line to line. take splits a line and passes it to
// setting_line or step_line, which fill out; finish settles the length once the input ends. The
// first false ends the read, and out may then be partly filled. omx_rec_read initialises the
// fields by position, so adding or moving one means changing that list too.
struct reader {
    const char* name;
    const omx_game* const* games;
    int game_count;
    omx_replay* out;
    char* message;
    int message_size;
    int line;
    bool have[S_COUNT];
    bool have_role;
    bool in_steps;
    bool ended;
    int64_t next_run;    // the first step a run may start on
    int64_t next_event;  // the first step an event may come before

    // Returns false so that a caller can report and fail in one statement. The format may use at
    // most two %s and nothing else; unused arguments are ignored. Both prints cut long text to
    // fit.
    bool bad(const char* fmt, const char* a = "", const char* b = "") {
        char what[160];
        std::snprintf(what, sizeof what, fmt, a, b);
        std::snprintf(message, static_cast<size_t>(message_size), "%s:%d: %s", name, line, what);
        return false;
    }

    // Steps count from 0 and a session of them fits a 32-bit count.
    bool step_number(token t, int32_t* out_step, uint64_t max = INT32_MAX - 1) {
        // A step number stops one below INT32_MAX because step n belongs to a session of at least
        // n + 1 steps. The end line holds a count, not a step, and so passes INT32_MAX as its own
        // limit.
        uint64_t v = 0;
        if (!all_digits(t)) return bad("bad step number '%s'", shown(t).text);
        if (!read_number(t, max, &v)) {
            return bad(max == INT32_MAX ? "step count %s is out of range (0 to 2147483647)"
                                        : "step number %s is out of range (0 to 2147483646)",
                       shown(t).text);
        }
        *out_step = static_cast<int32_t>(v);
        return true;
    }

    // Without `report`, only says whether `t` is a list of buttons.
    bool buttons(token t, omx_rec_buttons* bits, bool report = true) {
        *bits = 0;
        if (t.is("-")) return true;
        const char* p = t.s;
        const char* end = t.s + t.n;
        // Takes one name between plus signs per turn, so "right+a" gives "right" and then "a".
        // Order is free and a repeated name sets the same bit again. A trailing plus leaves an
        // empty last part, which has to match a button name like any other.
        for (;;) {
            const char* q = p;
            while (q < end && *q != '+') ++q;
            const token part{p, static_cast<size_t>(q - p)};
            int b = 0;
            while (b < BTN_COUNT && !part.is(BTN_NAMES[b])) ++b;
            if (b == BTN_COUNT)
                return report ? bad("unknown button '%s'", shown(part).text) : false;
            *bits = static_cast<omx_rec_buttons>(*bits | 1u << b);
            if (q == end) return true;
            p = q + 1;
        }
    }

    // The settings may come in any order, but all must be there. The online line is optional and
    // so is not looked for.
    bool header_complete() {
        for (int s = 0; s < S_COUNT; ++s)
            if (!have[s]) return bad("no '%s' line before the steps", SETTING_NAMES[s]);
        return true;
    }

    // "online host", "online join" or "online watch": which side of a
    // session wrote the file.
    bool role_line(const token* tok, int n) {
        if (in_steps) return bad("'online' after the first step");
        if (have_role) return bad("'online' given twice");
        if (n != 2 || (!tok[1].is("host") && !tok[1].is("join") && !tok[1].is("watch")))
            return bad("'online' takes host, join or watch");
        have_role = true;
        out->online = true;
        return true;
    }

    bool setting_line(const token* tok, int n) {
        if (tok[0].is("online")) return role_line(tok, n);
        int s = 0;
        while (s < S_COUNT && !tok[0].is(SETTING_NAMES[s])) ++s;
        if (s == S_COUNT) return bad("unknown line '%s'", shown(tok[0]).text);
        if (in_steps) return bad("'%s' after the first step", SETTING_NAMES[s]);
        if (have[s]) return bad("'%s' given twice", SETTING_NAMES[s]);
        if (n != 2) return bad("'%s' takes one value", SETTING_NAMES[s]);
        have[s] = true;
        const token v = tok[1];
        omx_rec_start& st = out->start;
        uint64_t x = 0;
        switch (s) {
            case S_PROGRAM:
                // A length of 32 or more is refused, which leaves room for the NUL written at
                // program[v.n].
                if (v.n >= sizeof out->program)
                    return bad("program version '%s' is too long", shown(v).text);
                // Kept as it may be shown: printable bytes only.
                for (size_t i = 0; i < v.n; ++i) {
                    const unsigned char c = static_cast<unsigned char>(v.s[i]);
                    out->program[i] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
                }
                out->program[v.n] = '\0';
                out->program_line = line;
                return true;
            case S_SEED:
                if (!read_number(v, UINT32_MAX, &x) || x == 0)
                    return bad("seed '%s' is not a number from 1 to 4294967295", shown(v).text);
                st.seed = static_cast<uint32_t>(x);
                return true;
            case S_PLAYERS:
                if (!v.is("1") && !v.is("2"))
                    return bad("players '%s' is not 1 or 2", shown(v).text);
                st.players = v.s[0] - '0';
                return true;
            case S_DEMO:
            case S_SCANLINES:
                if (!v.is("0") && !v.is("1"))
                    return bad("%s '%s' is not 0 or 1", SETTING_NAMES[s], shown(v).text);
                (s == S_DEMO ? st.demo : st.scanlines) = v.s[0] == '1';
                return true;
            case S_GAME:
                // The dash returns early with -1, so a negative index after the loop can only mean
                // that no game matched.
                st.game = -1;
                if (v.is("-")) return true;
                for (int g = 0; g < game_count; ++g)
                    if (v.is(games[g]->id)) st.game = g;
                if (st.game < 0) return bad("unknown game '%s'", shown(v).text);
                return true;
            case S_LEVEL: {
                // A lone "-" is not taken as a sign; it stays in the digits and read_number
                // refuses it.
                const bool negative = v.n > 1 && v.s[0] == '-';
                const token digits{v.s + (negative ? 1 : 0), v.n - (negative ? 1 : 0)};
                // The negative side reaches one further: "-2147483648" has the digits 2147483648,
                // which equal the limit of 2^31, while a positive level stops at 2147483647. The
                // sign is applied in 64 bits, where that value can be negated without overflow.
                if (!read_number(digits, negative ? uint64_t{1} << 31 : INT32_MAX, &x))
                    return bad("level '%s' is not a 32-bit number", shown(v).text);
                st.level =
                    static_cast<int>(negative ? -static_cast<int64_t>(x) : static_cast<int64_t>(x));
                return true;
            }
        }
        return true;
    }

    // "STEP check HASH": 16 hex digits.
    bool check_line(const token* tok) {
        int32_t step = 0;
        if (std::memchr(tok[0].s, '-', tok[0].n))
            return bad("a check is on one step, not '%s'", shown(tok[0]).text);
        if (!step_number(tok[0], &step)) return false;
        uint64_t sum = 0;
        // The length is settled first, so the loop below cannot read past a shorter token.
        bool hex = tok[2].n == 16;
        for (size_t i = 0; hex && i < 16; ++i) {
            const char c = tok[2].s[i];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            hex = d >= 0;
            sum = sum << 4 | static_cast<uint64_t>(d < 0 ? 0 : d);
        }
        if (!hex) return bad("checksum '%s' is not 16 hex digits", shown(tok[2]).text);
        if (step < next_event) return bad("step %s is out of order", shown(tok[0]).text);
        // More events or checks may follow on this same step, and a run may start on it. After
        // "0-59 - -" both marks are 60, so "60 check" passes and leaves them at 60, and "60-63"
        // may follow.
        next_event = step;
        next_run = next_run > step ? next_run : step;
        out->checks.push_back({step, sum});
        return true;
    }

    bool step_line(const token* tok, int n) {
        // The first step line closes the header, so a missing setting is reported here, against
        // this line.
        if (!in_steps) {
            if (!header_complete()) return false;
            in_steps = true;
        }
        if (ended) return bad("a line after the end");
        if (tok[0].is("end")) {
            if (n != 2) return bad("'end' takes one step count");
            int32_t steps = 0;
            if (!step_number(tok[1], &steps, INT32_MAX)) return false;
            // The end may lie beyond the last line but not before it. After a run "60-63" the
            // least count is 64, so "end 63" is refused.
            const int64_t least = next_run > next_event ? next_run : next_event;
            if (steps < least) return bad("the end comes before the last step");
            out->length = steps;
            ended = true;
            return true;
        }
        const token first = tok[0];
        const char* dash = static_cast<const char*>(std::memchr(first.s, '-', first.n));
        if (n == 2) {
            int e = 0;
            while (e < REC_EVENT_COUNT && !tok[1].is(EVENT_NAMES[e])) ++e;
            omx_rec_buttons bits = 0;
            // The second field is no event. If it reads as a button list, the line is a run with
            // one player left out, and saying so helps more than "unknown event". Reporting is off
            // because a mismatch here is not yet an error.
            if (e == REC_EVENT_COUNT && buttons(tok[1], &bits, false))
                return bad("player 2's buttons are missing");
            if (dash) return bad("an event is on one step, not '%s'", shown(first).text);
            int32_t step = 0;
            if (!step_number(first, &step)) return false;
            // Held back until the step number has been checked, so that a bad number is reported
            // before an unknown name.
            if (e == REC_EVENT_COUNT)
                return bad("unknown event '%s' (a run gives both players' buttons)",
                           shown(tok[1]).text);
            if (step < next_event) return bad("step %s is out of order", shown(first).text);
            next_event = step;
            next_run = next_run > step ? next_run : step;
            if (e == REC_REWIND) out->rewinds = true;
            out->entries.push_back({step, step, static_cast<int8_t>(e), {0, 0}});
            return true;
        }
        // Tested before the run case, which has three fields too and would take "check" for a
        // button.
        if (n == 3 && tok[1].is("check")) return check_line(tok);
        if (n == 1) return bad("both players' buttons are missing");
        if (n != 3) return bad("a step needs both players' buttons, or an event");
        int32_t from = 0, to = 0;
        // Splits at the first dash: "60-63" gives "60" and "63". For "60-" the second part is
        // empty and for "1-2-3" it is "2-3"; step_number refuses both.
        if (dash) {
            const token a{first.s, static_cast<size_t>(dash - first.s)};
            const token b{dash + 1, first.n - a.n - 1};
            if (!step_number(a, &from) || !step_number(b, &to)) return false;
            if (to < from) return bad("the steps %s run backwards", shown(first).text);
        } else {
            if (!step_number(first, &from)) return false;
            to = from;
        }
        // Steps may be left out between runs, and omx_replay_held reports nothing held there, but
        // a run may not overlap or precede an earlier line.
        if (from < next_run) {
            char num[16];
            std::snprintf(num, sizeof num, "%d", from);
            return bad("step %s is out of order", num);
        }
        omx_rec_entry e{from, to, -1, {0, 0}};
        if (!buttons(tok[1], &e.held[0]) || !buttons(tok[2], &e.held[1])) return false;
        next_run = int64_t{to} + 1;
        next_event = next_run;
        out->entries.push_back(e);
        return true;
    }

    // One line without its newline, NUL-terminated in place.
    bool take(char* text, size_t len) {
        if (char* hash = static_cast<char*>(std::memchr(text, '#', len))) {
            *hash = '\0';
            len = static_cast<size_t>(hash - text);
        }
        token tok[4];
        int n = 0;
        for (size_t i = 0; i < len;) {
            while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
            if (i == len) break;
            const size_t start = i;
            while (i < len && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
            // Checked before the store, so tok is never overrun. Valid lines have at most three
            // fields; the fourth slot lets a line with one too many reach the handler that knows
            // what was expected.
            if (n == 4) return bad("too many fields");
            tok[n++] = {text + start, i - start};
        }
        // Judged before blank lines are let through, so the format line must be the very first;
        // comments and empty lines may only follow it.
        if (line == 1) {
            uint64_t v = 0;
            if (n != 2 || !tok[0].is(MAGIC) || !read_number(tok[1], 1000000, &v) || v == 0)
                return bad("not an ombrix recording (it starts with no 'ombrix-recording 1')");
            if (v > REC_FORMAT) {
                return bad("format version %s is newer than this program reads (1)",
                           shown(tok[1]).text);
            }
            return true;
        }
        if (n == 0) return true;
        // There is at least one token and tokens are not empty, so this byte exists. A leading
        // digit marks a step line, and no setting name starts with one.
        const unsigned char c = static_cast<unsigned char>(tok[0].s[0]);
        if ((c >= '0' && c <= '9') || tok[0].is("end")) return step_line(tok, n);
        return setting_line(tok, n);
    }

    bool finish() {
        if (!in_steps && !header_complete()) return false;
        // Without an end line the length comes from the last line read: a final run "60-63" gives
        // 64. The cast fits, since the last step is at most INT32_MAX - 1.
        if (!ended)
            out->length = static_cast<int32_t>(next_run > next_event ? next_run : next_event);
        return true;
    }
};

}  // namespace

omx_rec_status omx_rec_read(FILE* f, const char* name, const omx_game* const* games, int game_count,
                            omx_replay* out, char* message, int message_size,
                            omx_rec_limits limits) {
    // Every field of out is reset, so one omx_replay can be used for several reads without keeping
    // entries or cursors from the one before.
    out->start = omx_rec_start{1, 1, false, -1, 1, true};
    out->online = false;
    out->program[0] = '\0';
    out->program_line = 0;
    out->length = 0;
    out->entries.clear();
    out->cursor = 0;
    out->checks.clear();
    out->check_cursor = 0;
    out->rewinds = false;
    message[0] = '\0';
    reader r{name, games, game_count, out, message, message_size, 1, {}, false, false, false, 0, 0};

    char buf[REC_MAX_LINE + 1];
    // A limit of zero, a negative one or one above REC_MAX_LINE becomes REC_MAX_LINE, so len stays
    // within buf, whose extra byte is for the NUL.
    const size_t line_limit = static_cast<size_t>(
        limits.line > 0 && limits.line < REC_MAX_LINE ? limits.line : REC_MAX_LINE);
    size_t len = 0;
    int64_t size = 0;
    // A byte order mark, as some editors write one, is no part of the text.
    unsigned char head[3];
    int held = 0;
    // Read byte by byte and then fed back through head, so the stream need not be seekable. A file
    // shorter than three bytes just leaves held lower.
    while (held < 3) {
        const int ch = std::getc(f);
        if (ch == EOF) break;
        head[held++] = static_cast<unsigned char>(ch);
    }
    const bool bom = held == 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf;
    for (int i = bom ? 3 : 0;; ++i) {
        const int ch = i < held ? head[i] : std::getc(f);
        if (ch == EOF) break;
        if (++size > limits.bytes) {
            char most[48];
            std::snprintf(most, sizeof most, "%lld", static_cast<long long>(limits.bytes));
            // The default limit, 67108864, is a whole number of 2^20 units and is shown with " (64
            // MB)"; other limits appear in bytes alone.
            if (limits.bytes >= int64_t{1} << 20 && limits.bytes % (int64_t{1} << 20) == 0) {
                std::snprintf(most + std::strlen(most), sizeof most - std::strlen(most),
                              " (%lld MB)", static_cast<long long>(limits.bytes >> 20));
            }
            r.bad("the file is larger than %s bytes", most);
            return REC_BAD;
        }
        if (ch == '\n') {
            buf[len] = '\0';
            if (!r.take(buf, len)) return REC_BAD;
            // Raised only after take, so that messages about this line carry its own number.
            ++r.line;
            len = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(ch);
        // Refusing NUL here means a stored line has no terminator in its middle. Bytes from 0x80
        // up pass, so a comment may hold UTF-8 text.
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", c);
            r.bad("binary byte %s: not a text recording", hex);
            return REC_BAD;
        }
        if (len == line_limit) {
            char most[16];
            std::snprintf(most, sizeof most, "%zu", line_limit);
            r.bad("the line is longer than %s bytes", most);
            return REC_BAD;
        }
        buf[len++] = static_cast<char>(c);
    }
    const bool any = size > 0;
    // getc returns EOF for a read error as well, so this has to be settled before the input is
    // judged empty or cut short.
    if (std::ferror(f)) {
        r.bad("cannot be read: %s", std::strerror(errno));
        return REC_BAD;
    }
    if (!any) {
        r.bad("the file is empty: not an ombrix recording");
        return REC_BAD;
    }
    // Bytes left over mean that the last line had no newline. Such a line can still parse and be
    // wrong: "end 640" cut by one byte reads as "end 64".
    if (len > 0) {
        // A cut-off first line is still judged as a first line; any later
        // one is dropped, since a cut can change what it says.
        buf[len] = '\0';
        if (r.line == 1 && !r.take(buf, len)) return REC_BAD;
        const int cut = r.line;
        // A cut inside the header leaves settings missing, which makes the file bad rather than
        // truncated.
        if (!r.finish()) return REC_BAD;
        r.line = cut;
        r.bad("the last line is cut short; replaying up to the line before");
        return REC_TRUNCATED;
    }
    return r.finish() ? REC_OK : REC_BAD;
}

omx_rec_status omx_rec_load(const char* path, const omx_game* const* games, int game_count,
                            omx_replay* out, char* message, int message_size,
                            omx_rec_limits limits) {
    // Opened without waiting, so that a pipe with no writer cannot hold the
    // program; only a regular file is read, since a pipe or a device could
    // feed it for ever.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::snprintf(message, static_cast<size_t>(message_size), "%s:0: cannot be opened: %s",
                      path, std::strerror(errno));
        // Closed only after the message is made, since close may change errno.
        if (fd >= 0) close(fd);
        return REC_BAD;
    }
    // Judged on the open descriptor, not the path, so the file checked is the file read even if
    // the name changes hands in between.
    if (!S_ISREG(st.st_mode)) {
        std::snprintf(message, static_cast<size_t>(message_size),
                      "%s:0: is not a regular file (a recording is read from a file)", path);
        close(fd);
        return REC_BAD;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        std::snprintf(message, static_cast<size_t>(message_size), "%s:0: cannot be opened: %s",
                      path, std::strerror(errno));
        // fdopen failed, so the descriptor is still ours to close; on success the stream owns it
        // and fclose below closes both.
        close(fd);
        return REC_BAD;
    }
    const omx_rec_status s =
        omx_rec_read(f, path, games, game_count, out, message, message_size, limits);
    std::fclose(f);
    return s;
}

namespace {

// Moves the cursor past every entry that ends before `step`; returns the
// entry count.
size_t skip_to(omx_replay* p, int32_t step) {
    const size_t n = p->entries.size();
    while (p->cursor < n) {
        const omx_rec_entry& e = p->entries[p->cursor];
        // A run stays current until its last step has passed, since it serves many steps; an event
        // not fetched by its step is dropped. The cursor only moves forward, so asking for an
        // earlier step again does not bring entries back.
        if (e.event < 0 ? e.to >= step : e.from >= step) break;
        ++p->cursor;
    }
    return n;
}

}  // namespace

// Hands out one event per call, in file order, so the caller repeats it until -1. That must happen
// before omx_replay_held for the same step: an event still at the cursor hides the run behind it,
// and the buttons would read as none.
int omx_replay_event(omx_replay* p, int32_t step) {
    const size_t n = skip_to(p, step);
    if (p->cursor < n) {
        const omx_rec_entry& e = p->entries[p->cursor];
        if (e.event >= 0 && e.from == step) {
            ++p->cursor;
            return e.event;
        }
    }
    return -1;
}

void omx_replay_held(omx_replay* p, int32_t step, omx_rec_buttons held[2]) {
    held[0] = held[1] = 0;
    const size_t n = skip_to(p, step);
    if (p->cursor < n) {
        const omx_rec_entry& e = p->entries[p->cursor];
        // The cursor stays put, so the run answers for its later steps too. A run that starts
        // after this step, as after a gap, leaves both players at zero.
        if (e.event < 0 && e.from <= step) {
            held[0] = e.held[0];
            held[1] = e.held[1];
        }
    }
}

// Walks its own cursor, so it may be called before or after the event and input calls of a step. A
// checksum is handed out once, and sum is left untouched when there is none.
bool omx_replay_check(omx_replay* p, int32_t step, uint64_t* sum) {
    while (p->check_cursor < p->checks.size() && p->checks[p->check_cursor].step < step)
        ++p->check_cursor;
    if (p->check_cursor == p->checks.size() || p->checks[p->check_cursor].step != step)
        return false;
    *sum = p->checks[p->check_cursor++].sum;
    return true;
}
