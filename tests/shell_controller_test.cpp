// Controllers through SDL's virtual joysticks: the button map, the stick
// threshold, the two slots and hot-plug, exactly as a real device reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/input.h"

namespace {

// Drives omx_read_devices with SDL virtual joysticks and with key flags written straight into
// SDL's keyboard state, then checks which held flags come out in the two pads. A controller test
// attaches devices, lets omx_open_controllers put them in slots, sets a button or axis through
// stick(), and samples with read(). SDL runs once for the whole suite, and the slots, the key
// flags and the player count outlive a single test. So TearDown closes and detaches the devices,
// and the tests release each key they set and put a raised player count back to one.
class Controllers : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before SDL_Init, which picks the video driver; the dummy one needs no
        // display.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void TearDown() override {
        // The slots let go of their controllers before the devices disappear. Detaching index 0
        // until none is left works because the remaining devices move down by one each time.
        omx_close_controllers();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    }

    // Attaches a virtual device; a controller unless `plain`.
    static int attach(bool plain = false) {
        // The zeroing leaves the optional callbacks null; the version must be set afterwards, or
        // SDL refuses the description.
        SDL_VirtualJoystickDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // SDL supplies a controller mapping by itself for a virtual device of the game controller
        // type; the unknown type stays a bare joystick.
        d.type = plain ? SDL_JOYSTICK_TYPE_UNKNOWN : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With as many axes and buttons as SDL's controller enums have, joystick button n is
        // controller button n, so the tests can pass SDL_CONTROLLER_ constants to the joystick
        // setters.
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = plain ? "plain stick" : "virtual pad";
        // The result is the device index, or negative on failure, so comparing it with 0, 1 or 2
        // also checks the order of the devices.
        return SDL_JoystickAttachVirtualEx(&d);
    }

    // SDL's virtual setters take the joystick beneath the controller. The slot must be filled
    // first, which is why the tests assert on omx_controller before using this.
    static SDL_Joystick* stick(int slot) {
        return SDL_GameControllerGetJoystick(omx_controller(slot));
    }

    // A virtual button or axis value is only stored when set; SDL_JoystickUpdate applies it.
    // Without that call the pads would show the state from before the change.
    static void read(omx_pad pads[2]) {
        SDL_JoystickUpdate();
        omx_read_devices(pads);
    }
};

}  // namespace

TEST_F(Controllers, ButtonMap) {
    ASSERT_EQ(attach(), 0) << SDL_GetError();
    // The capture starts before the slots are opened because the line is printed then. Comparing
    // the whole text also shows that the empty second slot prints nothing.
    testing::internal::CaptureStderr();
    omx_open_controllers();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ombrix] controller 0: virtual pad\n");
    ASSERT_NE(omx_controller(0), nullptr);
    EXPECT_EQ(omx_controller(1), nullptr);

    const struct {
        SDL_GameControllerButton sdl;
        int pad;  // -1: no pad button
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, BTN_A},
        {SDL_CONTROLLER_BUTTON_B, BTN_B},
        {SDL_CONTROLLER_BUTTON_X, BTN_A},
        {SDL_CONTROLLER_BUTTON_Y, BTN_B},
        {SDL_CONTROLLER_BUTTON_BACK, BTN_SELECT},
        {SDL_CONTROLLER_BUTTON_GUIDE, -1},
        {SDL_CONTROLLER_BUTTON_START, BTN_START},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, -1},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, -1},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, BTN_L},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, BTN_R},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, BTN_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, BTN_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, BTN_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, BTN_RIGHT},
        {SDL_CONTROLLER_BUTTON_MISC1, -1},  // buttons past 14 are not read
    };
    for (auto c : cases) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(stick(0), c.sdl, 1), 0);
        // No starting values are given, so the read has to write every held flag of both pads, the
        // false ones too.
        omx_pad pads[2];
        read(pads);
        // The whole pad is compared, not just the expected button. For a case of -1 no b matches,
        // so every flag must be false.
        for (int b = 0; b < BTN_COUNT; ++b) {
            EXPECT_EQ(pads[0].held[b], b == c.pad) << "sdl " << c.sdl << " pad " << b;
            EXPECT_FALSE(pads[1].held[b]);
        }
        // The release takes effect at the next case's read, in the same update that applies the
        // next press.
        SDL_JoystickSetVirtualButton(stick(0), c.sdl, 0);
    }
}

TEST_F(Controllers, StickActsOnlyBeyondTheThreshold) {
    ASSERT_EQ(attach(), 0);
    omx_open_controllers();
    ASSERT_NE(omx_controller(0), nullptr);
    // The limit itself does not count: 12000 and -12000 hold nothing, 12001 holds right and -12001
    // holds left. On the vertical axis negative is up. The right stick and the trigger hold
    // nothing even at the full 32767.
    const struct {
        SDL_GameControllerAxis axis;
        int value;
        int pad;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -12000, -1},      {SDL_CONTROLLER_AXIS_LEFTX, -12001, BTN_LEFT},
        {SDL_CONTROLLER_AXIS_LEFTX, 12000, -1},       {SDL_CONTROLLER_AXIS_LEFTX, 12001, BTN_RIGHT},
        {SDL_CONTROLLER_AXIS_LEFTY, -12001, BTN_UP},  {SDL_CONTROLLER_AXIS_LEFTY, 12001, BTN_DOWN},
        {SDL_CONTROLLER_AXIS_LEFTY, 12000, -1},       {SDL_CONTROLLER_AXIS_RIGHTX, 32767, -1},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, -1},
    };
    for (auto c : cases) {
        SDL_JoystickSetVirtualAxis(stick(0), c.axis, static_cast<Sint16>(c.value));
        omx_pad pads[2];
        read(pads);
        for (int b = 0; b < BTN_COUNT; ++b)
            EXPECT_EQ(pads[0].held[b], b == c.pad) << "axis " << c.axis << " = " << c.value;
        // Without centring, the 12001 left on the horizontal axis would still hold right when the
        // vertical cases begin, and two directions would be held at once.
        SDL_JoystickSetVirtualAxis(stick(0), c.axis, 0);
    }
}

TEST_F(Controllers, TwoSlotsAndAThirdDeviceLeftUnused) {
    ASSERT_EQ(attach(), 0);
    ASSERT_EQ(attach(), 1);
    ASSERT_EQ(attach(), 2);
    testing::internal::CaptureStderr();
    omx_open_controllers();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[ombrix] controller 0: virtual pad\n[ombrix] controller 1: virtual pad\n");
    ASSERT_NE(omx_controller(0), nullptr);
    ASSERT_NE(omx_controller(1), nullptr);

    // Pressed on the second device only, so that a mix-up of slots would show as A in the first
    // pad.
    SDL_JoystickSetVirtualButton(stick(1), SDL_CONTROLLER_BUTTON_A, 1);
    omx_pad pads[2];
    read(pads);
    EXPECT_FALSE(pads[0].held[BTN_A]);
    EXPECT_TRUE(pads[1].held[BTN_A]);
}

TEST_F(Controllers, APlainJoystickAtIndexZeroLeavesPlayerOneWithout) {
    // The slot follows the device index and is not simply the next free one: the pad at index 1
    // goes to slot 1 although slot 0 stays empty.
    ASSERT_EQ(attach(/*plain=*/true), 0);
    ASSERT_EQ(attach(), 1);
    omx_open_controllers();
    EXPECT_EQ(omx_controller(0), nullptr);
    EXPECT_NE(omx_controller(1), nullptr);
}

TEST_F(Controllers, HotPlug) {
    omx_open_controllers();
    EXPECT_EQ(omx_controller(0), nullptr);

    // Plugged in while running: the added event opens it.
    ASSERT_EQ(attach(), 0);
    omx_open_controllers();
    ASSERT_NE(omx_controller(0), nullptr);
    ASSERT_EQ(attach(), 1);
    omx_open_controllers();
    ASSERT_NE(omx_controller(1), nullptr);
    // Kept so that the later comparison shows the same open joystick in slot 1, not merely some
    // device there.
    SDL_Joystick* second = stick(1);

    // Unplugging the first empties its slot; the second device, now at
    // index 0, stays with player 2 rather than feeding both players.
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    SDL_JoystickUpdate();
    // The call names no device, so it must find out for itself which slot lost its controller.
    omx_controller_removed();
    EXPECT_EQ(omx_controller(0), nullptr);
    ASSERT_NE(omx_controller(1), nullptr);
    EXPECT_EQ(stick(1), second);

    // Unplugging the last one empties both slots.
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    SDL_JoystickUpdate();
    omx_controller_removed();
    EXPECT_EQ(omx_controller(0), nullptr);
    EXPECT_EQ(omx_controller(1), nullptr);

    // A new device refills slot 0.
    ASSERT_EQ(attach(), 0);
    omx_open_controllers();
    EXPECT_NE(omx_controller(0), nullptr);
}

// The keyboard map, by writing SDL's own key state as a key press would.
// One player's map; K and J with two players are in the events tests.
TEST_F(Controllers, KeyboardMap) {
    // K and J change meaning with the player count, so the table holds only for a count of one.
    omx_set_players(1);
    // SDL hands out a pointer to its own array, indexed by scancode. Casting away the const lets
    // the test press a key without any event, and the key stays down until the test clears it.
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    // Player 2's keys act even at a player count of one. The two shift keys have separate
    // scancodes: the right one is SELECT, the left one holds nothing.
    const struct {
        SDL_Scancode key;
        int p1, p2;  // -1: nothing for that player
    } cases[] = {
        {SDL_SCANCODE_UP, BTN_UP, -1},         {SDL_SCANCODE_W, BTN_UP, -1},
        {SDL_SCANCODE_DOWN, BTN_DOWN, -1},     {SDL_SCANCODE_S, BTN_DOWN, -1},
        {SDL_SCANCODE_LEFT, BTN_LEFT, -1},     {SDL_SCANCODE_A, BTN_LEFT, -1},
        {SDL_SCANCODE_RIGHT, BTN_RIGHT, -1},   {SDL_SCANCODE_D, BTN_RIGHT, -1},
        {SDL_SCANCODE_X, BTN_A, -1},           {SDL_SCANCODE_K, BTN_A, -1},
        {SDL_SCANCODE_Z, BTN_B, -1},           {SDL_SCANCODE_J, BTN_B, -1},
        {SDL_SCANCODE_RETURN, BTN_START, -1},  {SDL_SCANCODE_1, BTN_START, -1},
        {SDL_SCANCODE_RSHIFT, BTN_SELECT, -1}, {SDL_SCANCODE_2, BTN_SELECT, -1},
        {SDL_SCANCODE_Q, BTN_L, -1},           {SDL_SCANCODE_E, BTN_R, -1},
        {SDL_SCANCODE_I, -1, BTN_UP},          {SDL_SCANCODE_L, -1, BTN_RIGHT},
        {SDL_SCANCODE_N, -1, BTN_A},           {SDL_SCANCODE_M, -1, BTN_B},
        {SDL_SCANCODE_U, -1, BTN_START},       {SDL_SCANCODE_Y, -1, BTN_SELECT},
        {SDL_SCANCODE_LSHIFT, -1, -1},         {SDL_SCANCODE_SPACE, -1, -1},
    };
    for (auto c : cases) {
        keys[c.key] = 1;
        omx_pad pads[2];
        omx_read_devices(pads);
        // Released as soon as the pads are filled, so that the next case sees one key alone.
        keys[c.key] = 0;
        for (int b = 0; b < BTN_COUNT; ++b) {
            EXPECT_EQ(pads[0].held[b], b == c.p1) << SDL_GetScancodeName(c.key) << " " << b;
            EXPECT_EQ(pads[1].held[b], b == c.p2) << SDL_GetScancodeName(c.key) << " " << b;
        }
    }
}

// Keyboard and controller only ever set flags: they combine as an or.
TEST_F(Controllers, KeyboardAndControllerCombine) {
    ASSERT_EQ(attach(), 0);
    omx_open_controllers();
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_LEFT] = 1;
    // The controller reports left as up while the key holds it. If the controller's state were
    // assigned instead of combined, BTN_LEFT would be lost here.
    SDL_JoystickSetVirtualButton(stick(0), SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    SDL_JoystickSetVirtualButton(stick(0), SDL_CONTROLLER_BUTTON_A, 1);
    omx_pad pads[2];
    read(pads);
    keys[SDL_SCANCODE_LEFT] = 0;
    EXPECT_TRUE(pads[0].held[BTN_LEFT]);
    EXPECT_TRUE(pads[0].held[BTN_A]);
}

// The controls screen and --help name the keys from the map: every key that
// holds a button for a player, found by pressing each key alone, is named
// there for that button, and every name there is such a key. Player 1's keys
// are those of one player, player 2's those of two.
TEST_F(Controllers, TheKeysTheControlsNameAreTheKeysThatAct) {
    // The screen's names that are not SDL's own.
    auto scancode_of = [](const std::string& name) {
        // SDL calls these keys "Return" and "Right Shift", so its lookup by name would not find
        // the screen's words.
        if (name == "ENTER") return SDL_SCANCODE_RETURN;
        if (name == "RSHIFT") return SDL_SCANCODE_RSHIFT;
        return SDL_GetScancodeFromName(name.c_str());
    };
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    for (int player = 0; player < 2; ++player) {
        // K shows why the count matters: it is A for player 1 alone, but DOWN for player 2 when
        // two play.
        omx_set_players(player + 1);
        for (int b = 0; b < BTN_COUNT; ++b) {
            char names[64];
            omx_key_names(player, b, player + 1, names, sizeof names);
            std::vector<SDL_Scancode> named;
            std::istringstream words(names);
            for (std::string w; words >> w;) {
                named.push_back(scancode_of(w));
                EXPECT_NE(named.back(), SDL_SCANCODE_UNKNOWN) << w;
            }
            std::vector<SDL_Scancode> acting;
            // Starts at 1 because scancode 0 is SDL_SCANCODE_UNKNOWN. The keys are tried in rising
            // order, so this list is already sorted and only the named one needs sorting before
            // the two are compared.
            for (int k = 1; k < SDL_NUM_SCANCODES; ++k) {
                keys[k] = 1;
                omx_pad pads[2];
                omx_read_devices(pads);
                keys[k] = 0;
                if (pads[player].held[b]) acting.push_back(static_cast<SDL_Scancode>(k));
            }
            std::sort(named.begin(), named.end());
            EXPECT_EQ(named, acting) << "player " << player + 1 << " " << BTN_NAMES[b];
        }
    }
    omx_set_players(1);
}

// The controller's names: each button the screen names holds that pad button.
TEST_F(Controllers, TheButtonsTheControlsNameAreTheButtonsThatAct) {
    ASSERT_EQ(attach(), 0);
    omx_open_controllers();
    const struct {
        const char* name;
        SDL_GameControllerButton sdl;
    } named[] = {{"A", SDL_CONTROLLER_BUTTON_A},
                 {"B", SDL_CONTROLLER_BUTTON_B},
                 {"X", SDL_CONTROLLER_BUTTON_X},
                 {"Y", SDL_CONTROLLER_BUTTON_Y},
                 {"BACK", SDL_CONTROLLER_BUTTON_BACK},
                 {"START", SDL_CONTROLLER_BUTTON_START},
                 {"LB", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
                 {"RB", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}};
    for (auto n : named) {
        SDL_JoystickSetVirtualButton(stick(0), n.sdl, 1);
        omx_pad pads[2];
        read(pads);
        SDL_JoystickSetVirtualButton(stick(0), n.sdl, 0);
        int held = 0;
        for (int b = 0; b < BTN_COUNT; ++b) {
            if (!pads[0].held[b]) continue;
            ++held;
            char names[64];
            omx_controller_names(b, names, sizeof names);
            std::istringstream words(names);
            bool found = false;
            // Whole words are compared, so "B" is not found inside "LB" or "BACK".
            for (std::string w; words >> w;) found |= w == n.name;
            EXPECT_TRUE(found) << n.name << " holds " << BTN_NAMES[b] << ", named '" << names
                               << "'";
        }
        // Catches a named button that holds nothing, which the loop above would pass over, as well
        // as one that holds two.
        EXPECT_EQ(held, 1) << n.name;
    }
    // The other direction: every pad button must have some name, including the directions, which
    // the table above leaves out.
    for (int b = 0; b < BTN_COUNT; ++b) {
        char names[64];
        omx_controller_names(b, names, sizeof names);
        EXPECT_NE(names[0], '\0') << BTN_NAMES[b] << " has no controller button";
    }
}

// With the computer as player 2 one person is at the keyboard, so K and J
// are player 1's A and B, as when one plays.
TEST_F(Controllers, WithTheComputerAsPlayerTwoTheSharedKeysArePlayerOnes) {
    omx_set_players(2);
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    for (auto [key, button] :
         {std::pair{SDL_SCANCODE_K, BTN_A}, std::pair{SDL_SCANCODE_J, BTN_B}}) {
        keys[key] = 1;
        // One key press is read twice, first as two people and then with the computer as player 2.
        // K is then player 1's A in the second read only, and must not hold DOWN for player 2 as
        // well.
        omx_pad people[2], with_computer[2];
        omx_read_devices(people);
        omx_read_devices(with_computer, true);
        keys[key] = 0;
        EXPECT_FALSE(people[0].held[button]);
        EXPECT_TRUE(with_computer[0].held[button]);
        for (int b = 0; b < BTN_COUNT; ++b) EXPECT_FALSE(with_computer[1].held[b]);
    }
    omx_set_players(1);
}
