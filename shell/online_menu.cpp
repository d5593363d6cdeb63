// The ONLINE menu's screens: each frame's presses move through them, and
// each is drawn whole into the canvas in the launcher's look and font.
#include "shell/online_menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "gfx/look.h"

namespace {

// The letters of a room's code (no look-alikes), and an address's.
constexpr const char* CODE_LETTERS = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
// A host name's letters are not among these, so the entry screen takes a numeric address only. The
// entry's `pick` indexes either string directly, so the order here is the order on the grid.
constexpr const char* ADDRESS_LETTERS = "0123456789.:";
constexpr int GRID_COLS = 16, CELL_W = 18, CELL_H = 14, GRID_Y = 120;
// Seven rows 12 pixels apart start at 104, so the last is at 176, above the rule at 206 and the
// help line.
constexpr int HEARD_Y = 104, HEARD_SHOWN = 7;

// The address letters give 12 + 2 = 14 cells, the code letters 31 + 2 = 33. DEL is always cell n -
// 2 and OK cell n - 1.
int cells(const omx_online_menu* m) {
    return static_cast<int>(std::strlen(omx_menu_alphabet(m))) + 2;  // DEL and OK
}

void type(omx_online_menu* m, char ch) {
    const size_t n = std::strlen(m->text);
    // One byte stays free for the terminator; a character typed into a full field is dropped.
    if (n + 1 >= sizeof m->text) return;
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A code's dashes and spaces are the player's; anything else outside
    // the screen's letters would only fail later.
    if (!std::strchr(omx_menu_alphabet(m), up) && !(m->broker && (up == '-' || up == ' '))) return;
    m->text[n] = up;
    m->text[n + 1] = '\0';
}

void erase(omx_online_menu* m) {
    const size_t n = std::strlen(m->text);
    if (n > 0) m->text[n - 1] = '\0';
}

// The keyboard's characters go straight into the text and leave the highlight alone, while A acts
// on the highlighted cell. B is looked at first, and leaves the text as it stands for the next
// visit.
omx_menu_action act_entry(omx_online_menu* m, const omx_menu_input& in) {
    const int n = cells(m);
    if (in.b) {
        m->screen = omx_menu_screen::main;
        return omx_menu_action::none;
    }
    // Adding n first keeps the remainder from going negative: of 14 cells, left from 0 gives 13,
    // the OK cell.
    if (in.left) m->pick = (m->pick + n - 1) % n;
    if (in.right) m->pick = (m->pick + 1) % n;
    // Up and down stop at the edges instead of wrapping. With 33 cells the third row holds OK
    // alone, so down from 16 reaches 32, but from 17 it would be 33 and the highlight stays.
    if (in.up && m->pick >= GRID_COLS) m->pick -= GRID_COLS;
    if (in.down && m->pick + GRID_COLS < n) m->pick += GRID_COLS;
    if (in.typed) type(m, in.typed);
    if (in.erase) erase(m);
    // Return joins from any cell, but an empty field gives no action, so no session starts without
    // an address or code.
    if (in.enter) return m->text[0] ? omx_menu_action::join_typed : omx_menu_action::none;
    if (!in.a) return omx_menu_action::none;
    if (m->pick < n - 2) {
        type(m, omx_menu_alphabet(m)[m->pick]);
        return omx_menu_action::none;
    }
    if (m->pick == n - 2) {
        erase(m);
        return omx_menu_action::none;
    }
    return m->text[0] ? omx_menu_action::join_typed : omx_menu_action::none;
}

void background(omx_canvas* c, const char* heading) {
    // The gradient goes first, as the rest lies over it. The heading is drawn twice, the dark copy
    // one pixel right and down, to make its shadow.
    omx_gradient(c, 0xff1b2233, 0xff070910);
    omx_text_center(c, 161, 11, heading, 0xff0a0c13, 2);
    omx_text_center(c, 160, 10, heading, OMX_WHITE, 2);
    omx_hline(c, 0, 206, OMX_CANVAS_W, 0xff1e2433);
}

void help(omx_canvas* c, bool keys, const char* pad, const char* keyboard) {
    omx_text_center(c, 160, 212, keys ? keyboard : pad, OMX_STEEL, 1);
}

// A long line in pieces of at most `width` characters, broken at spaces.
void wrapped(omx_canvas* c, int y, const char* text, uint32_t colour) {
    constexpr size_t WIDTH = 50;
    char line[WIDTH + 1];
    const char* p = text;
    // Text beyond the fifth row is not drawn.
    for (int row = 0; *p && row < 5; ++row, y += 11) {
        size_t n = std::strlen(p);
        // The search starts at the character just after the piece, so a word ending exactly at the
        // 50th stays whole. With no space to break at, n reaches 0 and the piece is cut at 50,
        // which also keeps the loop moving on.
        if (n > WIDTH) {
            n = WIDTH;
            while (n > 0 && p[n] != ' ') --n;
            if (n == 0) n = WIDTH;
        }
        std::memcpy(line, p, n);
        line[n] = '\0';
        for (char* q = line; *q; ++q) *q = static_cast<char>(std::toupper(*q));
        omx_text_center(c, 160, y, line, colour, 1);
        p += n;
        while (*p == ' ') ++p;
    }
}

void draw_main(const omx_online_menu* m, omx_canvas* c, const omx_lan_game* heard, int count,
               bool keys) {
    background(c, "ONLINE");
    const char* items[2] = {"HOST A GAME", m->broker ? "JOIN BY CODE" : "JOIN BY ADDRESS"};
    for (int i = 0; i < 2; ++i)
        omx_text_center(c, 160, 44 + 14 * i, items[i], m->sel == i ? OMX_GOLD : OMX_WHITE, 1);
    omx_text_center(c, 160, 88, "GAMES ON THIS NETWORK", OMX_DIM, 1);
    if (count == 0) omx_text_center(c, 160, HEARD_Y, "NONE HEARD YET", OMX_FAINT, 1);
    // The list scrolls just enough to keep the highlight on its bottom row: `sel` 8 is game 6 and
    // shows games 0 to 6; `sel` 9 is game 7 and shows 1 to 7.
    const int first = m->sel - 2 >= HEARD_SHOWN ? m->sel - 2 - HEARD_SHOWN + 1 : 0;
    for (int i = first; i < count && i < first + HEARD_SHOWN; ++i) {
        const omx_lan_game& g = heard[i];
        char line[80];
        // A host still in its launcher announces an empty game name.
        std::snprintf(line, sizeof line, "%s  %s  %d/2", g.name, g.game[0] ? g.game : "LAUNCHER",
                      g.players);
        for (char* q = line; *q; ++q) *q = static_cast<char>(std::toupper(*q));
        omx_text_center(c, 160, HEARD_Y + 12 * (i - first), line,
                        m->sel == 2 + i ? OMX_GOLD : OMX_BLUE, 1);
    }
    help(c, keys, "DPAD CHOOSE    A OK    B BACK", "ARROWS CHOOSE   X OK   ESC BACK");
}

void draw_entry(const omx_online_menu* m, omx_canvas* c, bool keys) {
    background(c, m->broker ? "JOIN BY CODE" : "JOIN BY ADDRESS");
    omx_text_center(c, 160, 40,
                    m->broker ? "THE CODE THE HOST'S SCREEN SHOWS" : "THE HOST'S ADDRESS AND PORT",
                    OMX_DIM, 1);
    omx_box(c, 40, 60, 240, 30, OMX_INK, OMX_STEEL);
    char shown[OMX_MENU_TEXT + 1];
    std::snprintf(shown, sizeof shown, "%s_", m->text);
    omx_text_center(c, 160, 68, shown, OMX_WHITE, 2);
    const char* letters = omx_menu_alphabet(m);
    const int n = cells(m);
    // A grid of less than one row is centred by its own width: 14 cells take 252 pixels, a full
    // row of 16 takes 288.
    const int cols = n < GRID_COLS ? n : GRID_COLS;
    const int left = (OMX_CANVAS_W - cols * CELL_W) / 2;
    for (int i = 0; i < n; ++i) {
        const int x = left + (i % GRID_COLS) * CELL_W, y = GRID_Y + (i / GRID_COLS) * CELL_H;
        // The last two cells have no letter, and OK's index would lie past the string's
        // terminator, so both read letter 0 and are then overwritten.
        char cell[4] = {letters[i < n - 2 ? i : 0], '\0', '\0', '\0'};
        if (i == n - 2) std::memcpy(cell, "DEL", 4);
        if (i == n - 1) std::memcpy(cell, "OK", 3);
        if (i == m->pick) omx_rect(c, x, y - 3, CELL_W - 1, CELL_H - 1, 0xff252e42);
        omx_text_center(c, x + CELL_W / 2, y, cell, i == m->pick ? OMX_GOLD : OMX_STEEL, 1);
    }
    help(c, keys, "DPAD PICK    A TYPE    B BACK", "TYPE IT   RETURN JOIN   ESC BACK");
}

}  // namespace

// Typing, the cell count and the drawing all ask here, so they agree on what each cell means.
const char* omx_menu_alphabet(const omx_online_menu* m) {
    return m->broker ? CODE_LETTERS : ADDRESS_LETTERS;
}

// A push counts once, when the zone changes. From rest, 17000 returns 1; falling to 12000 keeps
// the zone and returns 0; only under 8000 is it released, so a stick trembling near 16000 does not
// repeat.
int omx_menu_stick(int8_t* zone, int value) {
    constexpr int PRESS = 16000, RELEASE = 8000;
    const int8_t was = *zone;
    if (value <= -PRESS) *zone = -1;
    if (value >= PRESS) *zone = 1;
    if (value > -RELEASE && value < RELEASE) *zone = 0;
    return *zone != was ? *zone : 0;
}

void omx_online_menu_init(omx_online_menu* m, bool broker) {
    *m = omx_online_menu{};
    m->broker = broker;
}

// The message stays up until A or B. A line longer than the field is cut.
void omx_online_menu_fail(omx_online_menu* m, const char* line) {
    std::snprintf(m->failure, sizeof m->failure, "%s", line);
    m->screen = omx_menu_screen::failed;
}

omx_menu_action omx_online_menu_act(omx_online_menu* m, const omx_menu_input& in, int heard) {
    switch (m->screen) {
        case omx_menu_screen::entry:
            return act_entry(m, in);
        case omx_menu_screen::failed:
            if (in.a || in.b) m->screen = omx_menu_screen::main;
            return omx_menu_action::none;
        case omx_menu_screen::main:
            break;
    }
    // Rows 0 and 1 are the fixed items and row 2 is the first game heard, so `items` is at least 2
    // and the remainders below never divide by zero.
    const int items = 2 + heard;
    // A game heard no longer may leave the highlight past the list's end.
    if (m->sel >= items) m->sel = items - 1;
    if (in.b) return omx_menu_action::leave;
    if (in.up) m->sel = (m->sel + items - 1) % items;
    if (in.down) m->sel = (m->sel + 1) % items;
    if (!in.a) return omx_menu_action::none;
    if (m->sel == 0) return omx_menu_action::host;
    if (m->sel == 1) {
        m->screen = omx_menu_screen::entry;
        // Only the highlight goes back to the start; text left from a failed join is still there
        // to correct.
        m->pick = 0;
        return omx_menu_action::none;
    }
    // This indexes the list as counted for this call, so the caller must read the game before it
    // polls the network again.
    m->chosen_lan = m->sel - 2;
    return omx_menu_action::join_lan;
}

void omx_online_menu_draw(const omx_online_menu* m, omx_canvas* c, const omx_lan_game* heard,
                          int heard_count, bool keys) {
    switch (m->screen) {
        case omx_menu_screen::main:
            draw_main(m, c, heard, heard_count, keys);
            return;
        case omx_menu_screen::entry:
            draw_entry(m, c, keys);
            return;
        case omx_menu_screen::failed:
            background(c, "ONLINE");
            wrapped(c, 80, m->failure, OMX_RED);
            help(c, keys, "A OR B BACK", "X OR ESC BACK");
            return;
    }
}

void omx_online_draw_hosting(omx_canvas* c, const char* code, const char* address, bool keys) {
    background(c, "HOSTING");
    // With a null or empty code only the address is offered, and the line above it loses its "OR".
    if (code && *code) {
        omx_text_center(c, 160, 42, "THE CODE TO JOIN BY", OMX_DIM, 1);
        omx_text_center(c, 160, 56, code, OMX_GOLD, 3);
    }
    omx_text_center(c, 160, 96, code && *code ? "OR ON THIS NETWORK" : "ON THIS NETWORK", OMX_DIM,
                    1);
    omx_text_center(c, 160, 110, address, OMX_WHITE, 2);
    omx_text_center(c, 160, 150, "WAITING FOR A PLAYER", OMX_GOLD, 1);
    help(c, keys, "B BACK", "ESC BACK");
}

void omx_online_draw_progress(omx_canvas* c, const char* what, const char* stage, bool keys) {
    background(c, "JOINING");
    omx_text_center(c, 160, 60, what, OMX_WHITE, 2);
    // A stage too wide at double size, leaving less than 16 pixels over in all, is drawn at single
    // size.
    const int scale = omx_text_w(stage, 2) <= OMX_CANVAS_W - 16 ? 2 : 1;
    omx_text_center(c, 160, 110, stage, OMX_GOLD, scale);
    help(c, keys, "B BACK", "ESC BACK");
}
