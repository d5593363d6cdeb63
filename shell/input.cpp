// Input: the two players' pad records, built every frame from the keyboard,
// up to two game controllers and the script, with new presses derived against
// the previous frame. The maps are fixed; nothing is configurable.
#include "shell/input.h"

#include <cstdio>
#include <cstring>

#include "shell/app.h"

namespace {

// The devices: the two controllers' slots and the keys and buttons that
// went down since the last step read them. A tap shorter than a step is
// pressed and released between two reads of the device state; it still
// counts as held for one step. One per process, as SDL's keyboard and
// controllers are, reached by the event pump and by every step that reads
// the devices (online play's too).
struct devices {
    SDL_GameController* pad[2];
    bool tapped_keys[SDL_NUM_SCANCODES];
    bool tapped_buttons[2][SDL_CONTROLLER_BUTTON_MAX];
    bool any_tap;  // so that a snapshot of no taps costs no walk over them
};
devices g_devices = {};

struct key_binding {
    SDL_Scancode key;
    int player;
    int button;
    const char* name;  // as the controls screen names it
};

// K and J are player 1's A/B only while one player plays; with two they are
// player 2's down/left alone (see SHARED_KEYS).
constexpr key_binding KEYS[] = {
    {SDL_SCANCODE_UP, 0, BTN_UP, "UP"},
    {SDL_SCANCODE_W, 0, BTN_UP, "W"},
    {SDL_SCANCODE_DOWN, 0, BTN_DOWN, "DOWN"},
    {SDL_SCANCODE_S, 0, BTN_DOWN, "S"},
    {SDL_SCANCODE_LEFT, 0, BTN_LEFT, "LEFT"},
    {SDL_SCANCODE_A, 0, BTN_LEFT, "A"},
    {SDL_SCANCODE_RIGHT, 0, BTN_RIGHT, "RIGHT"},
    {SDL_SCANCODE_D, 0, BTN_RIGHT, "D"},
    {SDL_SCANCODE_X, 0, BTN_A, "X"},
    {SDL_SCANCODE_K, 0, BTN_A, "K"},
    {SDL_SCANCODE_Z, 0, BTN_B, "Z"},
    {SDL_SCANCODE_J, 0, BTN_B, "J"},
    {SDL_SCANCODE_RETURN, 0, BTN_START, "ENTER"},
    {SDL_SCANCODE_1, 0, BTN_START, "1"},
    {SDL_SCANCODE_RSHIFT, 0, BTN_SELECT, "RSHIFT"},
    {SDL_SCANCODE_2, 0, BTN_SELECT, "2"},
    {SDL_SCANCODE_Q, 0, BTN_L, "Q"},
    {SDL_SCANCODE_E, 0, BTN_R, "E"},
    {SDL_SCANCODE_I, 1, BTN_UP, "I"},
    {SDL_SCANCODE_K, 1, BTN_DOWN, "K"},
    {SDL_SCANCODE_J, 1, BTN_LEFT, "J"},
    {SDL_SCANCODE_L, 1, BTN_RIGHT, "L"},
    {SDL_SCANCODE_N, 1, BTN_A, "N"},
    {SDL_SCANCODE_M, 1, BTN_B, "M"},
    {SDL_SCANCODE_U, 1, BTN_START, "U"},
    {SDL_SCANCODE_Y, 1, BTN_SELECT, "Y"},
};

// Keys bound for both players.
constexpr SDL_Scancode SHARED_KEYS[] = {SDL_SCANCODE_K, SDL_SCANCODE_J};

bool is_shared(SDL_Scancode key) {
    for (SDL_Scancode k : SHARED_KEYS)
        if (k == key) return true;
    return false;
}

// Game-controller buttons 0 to 14 to pad buttons, with the names the
// controls screen gives them; -1 is unused (GUIDE and the stick clicks).
struct controller_binding {
    int button;
    const char* name;
};
constexpr controller_binding CONTROLLER_MAP[15] = {
    {BTN_A, "A"},          // A
    {BTN_B, "B"},          // B
    {BTN_A, "X"},          // X
    {BTN_B, "Y"},          // Y
    {BTN_SELECT, "BACK"},  // BACK
    {-1, "GUIDE"},         // GUIDE
    {BTN_START, "START"},  // START
    {-1, "LS"},            // LEFTSTICK
    {-1, "RS"},            // RIGHTSTICK
    {BTN_L, "LB"},         // LEFTSHOULDER
    {BTN_R, "RB"},         // RIGHTSHOULDER
    {BTN_UP, "DPAD"},      // DPAD_UP
    {BTN_DOWN, "DPAD"},    // DPAD_DOWN
    {BTN_LEFT, "DPAD"},    // DPAD_LEFT
    {BTN_RIGHT, "DPAD"},   // DPAD_RIGHT
};

constexpr int STICK_THRESHOLD = 12000;

void read_controller(SDL_GameController* gc, const bool tapped[], omx_pad* pad) {
    for (int b = 0; b < 15; ++b) {
        const int mapped = CONTROLLER_MAP[b].button;
        if (mapped >= 0 && (tapped[b] || SDL_GameControllerGetButton(
                                             gc, static_cast<SDL_GameControllerButton>(b))))
            pad->held[mapped] = true;
    }
    const int x = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -STICK_THRESHOLD) pad->held[BTN_LEFT] = true;
    if (x > STICK_THRESHOLD) pad->held[BTN_RIGHT] = true;
    if (y < -STICK_THRESHOLD) pad->held[BTN_UP] = true;
    if (y > STICK_THRESHOLD) pad->held[BTN_DOWN] = true;
}

// True when the other slot already holds this device: device indices shift
// when a controller is unplugged, and one controller must not feed both
// players.
bool held_by_other_slot(int slot, int index) {
    SDL_GameController* other = g_devices.pad[1 - slot];
    if (!other) return false;
    SDL_Joystick* js = SDL_GameControllerGetJoystick(other);
    return js && SDL_JoystickInstanceID(js) == SDL_JoystickGetDeviceInstanceID(index);
}

}  // namespace

void omx_open_controllers() {
    for (int index = 0; index < 2 && index < SDL_NumJoysticks(); ++index) {
        if (!SDL_IsGameController(index) || g_devices.pad[index]) continue;
        if (held_by_other_slot(index, index)) continue;
        g_devices.pad[index] = SDL_GameControllerOpen(index);
        if (g_devices.pad[index]) {
            const char* name = SDL_GameControllerName(g_devices.pad[index]);
            std::fprintf(stderr, "[ombrix] controller %d: %s\n", index, name ? name : "");
        }
    }
}

void omx_controller_removed() {
    for (auto& slot : g_devices.pad) {
        if (slot && !SDL_GameControllerGetAttached(slot)) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
    omx_open_controllers();
}

void omx_close_controllers() {
    for (auto& slot : g_devices.pad) {
        if (slot) SDL_GameControllerClose(slot);
        slot = nullptr;
    }
}

SDL_GameController* omx_controller(int slot) {
    return slot == 0 || slot == 1 ? g_devices.pad[slot] : nullptr;
}

void omx_read_devices(omx_pad pads[2], bool computer_second) {
    std::memset(pads, 0, 2 * sizeof(omx_pad));
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys) {
        const bool two = omx_players() == 2 && !computer_second;
        for (const key_binding& k : KEYS) {
            // A shared key belongs to the one player it can serve: player 2
            // when two play, player 1 otherwise.
            if (is_shared(k.key) && (k.player == 1) != two) continue;
            if (keys[k.key] || g_devices.tapped_keys[k.key]) pads[k.player].held[k.button] = true;
        }
    }
    for (int slot = 0; slot < 2; ++slot)
        if (g_devices.pad[slot])
            read_controller(g_devices.pad[slot], g_devices.tapped_buttons[slot], &pads[slot]);
    std::memset(g_devices.tapped_keys, 0, sizeof g_devices.tapped_keys);
    std::memset(g_devices.tapped_buttons, 0, sizeof g_devices.tapped_buttons);
    g_devices.any_tap = false;
}

void omx_note_press(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const SDL_Scancode key = e.key.keysym.scancode;
        if (key >= 0 && key < SDL_NUM_SCANCODES)
            g_devices.tapped_keys[key] = g_devices.any_tap = true;
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX) {
        for (int slot = 0; slot < 2; ++slot) {
            SDL_Joystick* js =
                g_devices.pad[slot] ? SDL_GameControllerGetJoystick(g_devices.pad[slot]) : nullptr;
            if (js && SDL_JoystickInstanceID(js) == e.cbutton.which)
                g_devices.tapped_buttons[slot][e.cbutton.button] = g_devices.any_tap = true;
        }
    }
}

omx_device omx_event_device(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
        for (const key_binding& k : KEYS)
            if (k.key == e.key.keysym.scancode) return OMX_DEVICE_KEYS;
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        return OMX_DEVICE_PAD;
    } else if (e.type == SDL_CONTROLLERAXISMOTION &&
               (e.caxis.value < -STICK_THRESHOLD || e.caxis.value > STICK_THRESHOLD)) {
        return OMX_DEVICE_PAD;
    }
    return OMX_DEVICE_NONE;
}

static_assert(SDL_NUM_SCANCODES <= 64 * 8 && SDL_CONTROLLER_BUTTON_MAX <= 32);

bool omx_rewind_key_held() {
    // Past this the left trigger counts as held, as a stick past its dead zone.
    constexpr int TRIGGER_THRESHOLD = 16000;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_BACKSPACE]) return true;
    for (int slot = 0; slot < 2; ++slot)
        if (SDL_GameController* gc = omx_controller(slot);
            gc &&
            SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_THRESHOLD)
            return true;
    return false;
}

void omx_taps_pack(uint64_t keys[8], uint32_t buttons[2]) {
    for (int w = 0; w < 8; ++w) keys[w] = 0;
    buttons[0] = buttons[1] = 0;
    if (!g_devices.any_tap) return;
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
        if (g_devices.tapped_keys[k]) keys[k / 64] |= uint64_t{1} << (k % 64);
    for (int s = 0; s < 2; ++s) {
        buttons[s] = 0;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            if (g_devices.tapped_buttons[s][b]) buttons[s] |= 1u << b;
    }
}

void omx_taps_unpack(const uint64_t keys[8], const uint32_t buttons[2]) {
    uint64_t any = buttons[0] | buttons[1];
    for (int w = 0; w < 8; ++w) any |= keys[w];
    if (!any && !g_devices.any_tap) return;
    g_devices.any_tap = any != 0;
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
        g_devices.tapped_keys[k] = (keys[k / 64] >> (k % 64)) & 1;
    for (int s = 0; s < 2; ++s)
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            g_devices.tapped_buttons[s][b] = (buttons[s] >> b) & 1;
}

void omx_new_presses(omx_pad pads[2], bool prev[2 * BTN_COUNT]) {
    for (int p = 0; p < 2; ++p) {
        for (int b = 0; b < BTN_COUNT; ++b) {
            pads[p].pressed[b] = pads[p].held[b] && !prev[p * BTN_COUNT + b];
            prev[p * BTN_COUNT + b] = pads[p].held[b];
        }
    }
}

void omx_game_copy(const omx_pad in[2], omx_pad out[2]) {
    for (int p = 0; p < 2; ++p) {
        out[p] = in[p];
        out[p].held[BTN_START] = false;
        out[p].pressed[BTN_START] = false;
    }
}

namespace {

// Appends " name" (no space first) to out, cut to fit `cap`.
void append_name(char* out, int cap, int* len, const char* name) {
    const int n = std::snprintf(out + *len, static_cast<size_t>(cap - *len), "%s%s",
                                *len > 0 ? " " : "", name);
    if (n > 0) *len = *len + n < cap ? *len + n : cap - 1;
}

}  // namespace

int omx_key_names(int player, int button, int players, char* out, int cap) {
    if (cap <= 0) return 0;
    out[0] = '\0';
    int len = 0;
    for (const key_binding& k : KEYS) {
        if (k.player != player || k.button != button) continue;
        if (is_shared(k.key) && (k.player == 1) != (players == 2)) continue;
        append_name(out, cap, &len, k.name);
    }
    return len;
}

int omx_controller_names(int button, char* out, int cap) {
    if (cap <= 0) return 0;
    out[0] = '\0';
    int len = 0;
    for (const controller_binding& b : CONTROLLER_MAP)
        if (b.button == button) append_name(out, cap, &len, b.name);
    // The directions are the stick's too.
    if (button == BTN_UP || button == BTN_DOWN || button == BTN_LEFT || button == BTN_RIGHT)
        append_name(out, cap, &len, "STICK");
    return len;
}
