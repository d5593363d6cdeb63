// The joiner's and the spectator's half of the meeting: it finds the room
// of a code on the broker, reads the host's offer, says hello with its own
// ICE description and waits for the path the two agents find; or goes to
// the host's UDP port straight away, on one machine or to a host without
// ICE. It holds the room only until the path is found.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "net/seal.h"
#include "shell/meet.h"
#include "shell/meet_internal.h"
#include "shell/meet_rtc.h"

namespace {

// The offer's value of `key` lines, one after the other: "key=value\n".
const char* next_value(const char* text, size_t n, const char* key, size_t* at, char* out,
                       size_t cap) {
    const size_t k = std::strlen(key);
    while (*at < n) {
        const char* line = text + *at;
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', n - *at));
        const size_t len = nl ? static_cast<size_t>(nl - line) : n - *at;
        *at += len + 1;
        // The length test comes first, so `line[k]` stays inside the line. A value that does not
        // fit `cap` with its terminator is passed over, never cut short, and the search goes on.
        if (len > k && std::memcmp(line, key, k) == 0 && line[k] == '=' && len - k - 1 < cap) {
            std::memcpy(out, line + k + 1, len - k - 1);
            out[len - k - 1] = '\0';
            return out;
        }
    }
    return nullptr;
}

bool offers_ice(const omx_room_message& offer) {
    // Only exactly "ice=1" counts; a value of eight characters or more does not fit and is passed
    // over.
    char value[8];
    size_t at = 0;
    return next_value(offer.text, offer.size, "ice", &at, value, sizeof value) &&
           std::strcmp(value, "1") == 0;
}

bool same_machine(const omx_room_message& offer) {
    char value[64], mine[32];
    size_t at = 0;
    // The ids are compared as text, so both sides have to write 16 lower-case hex digits with
    // leading zeros.
    std::snprintf(mine, sizeof mine, "%016llx", omx_meet_machine());
    return next_value(offer.text, offer.size, "machine", &at, value, sizeof value) &&
           std::strcmp(value, mine) == 0;
}

// The host's UDP address from its offer: loopback on this machine, else one
// on a network this machine is on, else the first it offers.
bool offered_address(const omx_room_message& offer, char* address, size_t cap, uint16_t* port) {
    char value[64];
    size_t at = 0;
    if (!next_value(offer.text, offer.size, "port", &at, value, sizeof value)) return false;
    // Text that is no number gives 0, which the range check below turns away along with anything
    // above 65535.
    const long p = std::strtol(value, nullptr, 10);
    if (p < 1 || p > 65535) return false;
    *port = static_cast<uint16_t>(p);
    if (same_machine(offer)) {
        std::snprintf(address, cap, "127.0.0.1");
        return true;
    }
    in_addr mine[16], masks[16];
    const int n = omx_meet_addresses(mine, masks, 16);
    char first[64] = "";
    // Back to the start: the "addr" lines may stand before the "port" line that was just read.
    at = 0;
    while (next_value(offer.text, offer.size, "addr", &at, value, sizeof value)) {
        in_addr a{};
        if (inet_pton(AF_INET, value, &a) != 1) continue;
        if ((ntohl(a.s_addr) >> 24) == 127) continue;  // another machine's loopback
        // The first usable address is the fallback for when no network is shared.
        if (!first[0]) std::snprintf(first, sizeof first, "%s", value);
        for (int i = 0; i < n; ++i)
            if (((a.s_addr ^ mine[i].s_addr) & masks[i].s_addr) == 0) {
                std::snprintf(address, cap, "%s", value);
                return true;
            }
    }
    if (!first[0]) return false;
    std::snprintf(address, cap, "%s", first);
    return true;
}

// The pipes over ICE agents: a host's array of peers, or a joiner's one.
bool pipe_send(void* ctx, int pipe, const uint8_t* data, size_t n) {
    // `ctx` points at the first of a row of agent pointers and is read anew on each call, so a
    // slot set to null stops carrying packets at once.
    omx_ice_agent* a = static_cast<omx_ice_agent**>(ctx)[pipe];
    return a && omx_ice_send(a, data, n);
}

int pipe_receive(void* ctx, int pipe, uint8_t* buf, size_t cap) {
    omx_ice_agent* a = static_cast<omx_ice_agent**>(ctx)[pipe];
    return a ? omx_ice_receive(a, buf, cap) : -1;
}

// Phases of a join (omx_meet_join::phase).
enum join_phase { TO_BROKER, FOR_OFFER, GATHERING, FOR_REPLY, CHECKING, CHANNELS, DONE };

// `fmt` must hold exactly one %s, for `what`. The line is written before anything is closed,
// because `what` can be the text omx_ice_error gave for the very agent closed below.
omx_meet_stage fail_join(omx_meet_join* j, const char* fmt, const char* what) {
    std::snprintf(j->line, sizeof j->line, fmt, what);
    if (j->room_open) omx_room_close(&j->room);
    j->room_open = false;
    omx_ice_close(j->ice);
    j->ice = nullptr;
    j->stage = omx_meet_stage::failed;
    j->phase = DONE;
    return j->stage;
}

void connected_join(omx_meet_join* j) {
    // The hello and what came after it are out: the room has done its part.
    for (int i = 0; i < 20 && j->room_open; ++i) omx_room_poll(&j->room);
    // Only the room goes. `j->ice` stays open, since the session's packets travel through it from
    // here on.
    if (j->room_open) omx_room_close(&j->room);
    j->room_open = false;
    j->stage = omx_meet_stage::connected;
    j->phase = DONE;
}

omx_meet_stage broker_gone(omx_meet_join* j) {
    return fail_join(j,
                     "cannot reach the broker %s: check its address, or play on the local "
                     "network without one",
                     j->broker);
}

// A new hello: this side's description once its agent has gathered.
omx_meet_stage gather(omx_meet_join* j, int64_t now_ms) {
    // The first try uses the agent opened in omx_meet_join_begin; a second try comes here with
    // null and opens a new one.
    if (!j->ice) j->ice = omx_ice_open(omx_meet_ice_config(j->servers, false));
    if (!j->ice) return fail_join(j, "%s: cannot start ICE", "the program");
    // The role is the first line of the hello, and `gathering` appends the description after it.
    // Writing it afresh also drops the description of an earlier try.
    std::snprintf(j->text, sizeof j->text, "%s\n", j->watch ? "role=watch" : "role=join");
    j->phase = GATHERING;
    j->phase_ms = now_ms;
    return j->stage;
}

omx_meet_stage to_broker(omx_meet_join* j, int64_t now_ms) {
    // Once the broker has answered, the offer is looked for from the next frame on; until then the
    // wait is 5 s from the first poll.
    if (omx_room_ready(&j->room)) {
        j->phase = FOR_OFFER;
        j->at_broker = now_ms - j->started_ms;
    } else if (now_ms - j->started_ms >= OMX_MEET_BROKER_MS) {
        return broker_gone(j);
    }
    return j->stage;
}

omx_meet_stage for_offer(omx_meet_join* j, int64_t now_ms) {
    omx_room_message offer{};
    bool found = false;
    // The queue is emptied and the last offer wins, so a host that has renewed its offer is met at
    // its newest addresses.
    for (omx_room_message m; omx_room_next(&j->room, &m);)
        if (m.kind == ROOM_OFFER) {
            offer = m;
            found = true;
        }
    if (!found) {
        // This limit also counts from the first poll: a broker that took 3 s to answer leaves 7 s
        // for the offer.
        if (now_ms - j->started_ms >= OMX_MEET_MS)
            return fail_join(j, "no game with the code %s: check the code the host shows",
                             j->shown);
        return j->stage;
    }
    j->at_offer = now_ms - j->started_ms;
    j->stage = omx_meet_stage::direct;
    j->phase_ms = now_ms;
    // A page's room: data channels with the page, not an ICE pipe.
    if (omx_meet_rtc_offered(offer.text, offer.size)) {
        // The pointer is copied into the thread, so `j->ice` can be cleared right away and the
        // frame does not wait for the agent to close.
        if (j->ice) std::thread([a = j->ice] { omx_ice_close(a); }).detach();
        j->ice = nullptr;
        char why[300];
        if (!omx_meet_rtc_join_begin(j->rtc, &j->room, j->watch, now_ms, why, sizeof why))
            return fail_join(j, "%s", why);
        j->phase = CHANNELS;
        return j->stage;
    }
    // On the same machine ICE is skipped even when offered, because loopback reaches the host's
    // port directly.
    if (offers_ice(offer) && !same_machine(offer)) return gather(j, now_ms);
    // A null agent is how omx_meet_join_link and omx_meet_join_path later tell the plain UDP path
    // from the ICE one.
    omx_ice_close(j->ice);
    j->ice = nullptr;
    // Straight to the host's UDP port, as on one machine.
    if (!offered_address(offer, j->address, sizeof j->address, &j->port))
        return fail_join(j, "the room of %s offers no address: ask the host to start again",
                         j->shown);
    // This hello carries the role and no description, so there is no reply to wait for;
    // connected_join polls the room a little longer to let it out before closing.
    omx_room_hello(&j->room, j->watch ? "role=watch" : "role=join");
    connected_join(j);
    return j->stage;
}

omx_meet_stage channels(omx_meet_join* j, int64_t now_ms) {
    char why[300];
    // Below 0 is a failure with its line in `why`, above 0 means the channels are open, and 0
    // means to ask again next frame. The room stays open meanwhile, as the connection's texts pass
    // through it.
    const int r = omx_meet_rtc_join_poll(j->rtc, &j->room, now_ms, why, sizeof why);
    if (r < 0) return fail_join(j, "%s", why);
    if (r > 0) {
        j->at_path = now_ms - j->started_ms;
        connected_join(j);
    }
    return j->stage;
}

omx_meet_stage gathering(omx_meet_join* j, int64_t now_ms) {
    // The description goes behind the role line: "role=join\n" is 10 characters, so it starts at
    // text[10].
    const size_t at = std::strlen(j->text);
    if (omx_ice_status(j->ice) == omx_ice_state::failed)
        return fail_join(j, "%s: check the --stun and --turn servers", omx_ice_error(j->ice));
    // 0 means the description is not ready yet. The wait for it is at most 5 s from `gather`.
    if (omx_ice_local(j->ice, j->text + at, sizeof j->text - at) == 0) {
        if (now_ms - j->phase_ms >= OMX_MEET_BROKER_MS)
            return fail_join(j, "%s: check the --stun and --turn servers",
                             "no address to offer the host");
        return j->stage;
    }
    omx_room_hello(&j->room, j->text);
    // `hello_ms` times the repeats in `for_reply`, while `phase_ms` keeps the time gathering
    // began.
    j->hello_ms = now_ms;
    j->at_hello = now_ms - j->started_ms;
    j->phase = FOR_REPLY;
    return j->stage;
}

omx_meet_stage for_reply(omx_meet_join* j, int64_t now_ms) {
    for (omx_room_message m; omx_room_next(&j->room, &m);) {
        char remote[OMX_ICE_TEXT];
        // Anything but a reply with candidate lines is passed over, and a description the agent
        // does not accept leaves the phase as it was, so the wait goes on.
        if (m.kind != ROOM_REPLY || !omx_meet_description(m, remote, sizeof remote)) continue;
        if (omx_ice_remote(j->ice, remote)) {
            j->at_reply = now_ms - j->started_ms;
            j->phase = CHECKING;
            j->phase_ms = now_ms;
        }
    }
    // Checked before the repeat below, so that no further hello goes out once a reply was
    // accepted.
    if (j->phase == CHECKING) return j->stage;
    // A hello the broker lost is said again; the host answers a repeat once more.
    if (now_ms - j->hello_ms >= 1000) {
        omx_room_hello(&j->room, j->text);
        j->hello_ms = now_ms;
    }
    // Counted from the start of gathering, not from the hello: 2 s spent gathering leave 8 s for
    // the reply.
    if (now_ms - j->phase_ms >= OMX_MEET_MS)
        return fail_join(j, "the host of %s does not answer: ask it to start again", j->shown);
    return j->stage;
}

omx_meet_stage checking(omx_meet_join* j, int64_t now_ms) {
    const omx_ice_state st = omx_ice_status(j->ice);
    if (st == omx_ice_state::connected) {
        j->at_path = now_ms - j->started_ms;
        connected_join(j);
        return j->stage;
    }
    const bool over = st == omx_ice_state::failed || now_ms - j->phase_ms >= OMX_MEET_ICE_MS;
    // With OMX_MEET_TRIES at 2, the first failure has `tries` 0 and 1 < 2 starts again; the second
    // has `tries` 1 and 2 < 2 is false, so the join fails.
    if (over && j->tries + 1 < OMX_MEET_TRIES) {
        // Once more from the start, with a new agent on both sides: a
        // check lost to a busy moment is not the routers' answer.
        ++j->tries;
        std::thread([a = j->ice] { omx_ice_close(a); }).detach();
        j->ice = nullptr;
        // The new description needs a new hello and reply, which is why the room is still held
        // while the paths are checked.
        return gather(j, now_ms);
    }
    if (over)
        return fail_join(j, "no path to the host through the routers: %s",
                         j->servers.turn[0] ? "check the --turn server and its user and password"
                                            : "name a TURN server with --turn");
    // This changes only the stage that is shown; the checks go on in the same phase. Without a
    // TURN server the time alone never shows a relay.
    if (omx_ice_selected(j->ice) == omx_ice_path::relay ||
        (j->servers.turn[0] && now_ms - j->phase_ms >= OMX_MEET_RELAY_AFTER_MS))
        j->stage = omx_meet_stage::relay;
    return j->stage;
}

}  // namespace

bool omx_meet_join_begin(omx_meet_join* j, const omx_app* app, const char* code, bool watch) {
    // Frees what an earlier join still holds before the reset below would lose its pointers. `j`
    // must therefore be initialised and have its `rtc` set.
    omx_meet_join_cancel(j);
    omx_meet_rtc* rtc = j->rtc;
    *j = omx_meet_join{};
    j->rtc = rtc;
    j->watch = watch;
    std::snprintf(j->shown, sizeof j->shown, "%s", code);
    // After the reset the stage is `failed`, so each early return from here on only has to set the
    // line for omx_meet_join_line to show it.
    if (!omx_seal_normal_code(code, j->code, sizeof j->code)) {
        std::snprintf(j->line, sizeof j->line,
                      "'%s' is no room code: check the code the host shows", code);
        return false;
    }
    const char* broker = omx_meet_broker(app);
    char name[256];
    int port = OMX_BROKER_PORT;
    if (!broker) {
        std::snprintf(j->line, sizeof j->line,
                      "no broker to find the code through: name one with --broker");
        return false;
    }
    if (!omx_meet_split_address(broker, name, sizeof name, &port)) {
        std::snprintf(j->line, sizeof j->line, "--broker wants HOST[:PORT], not '%s'", broker);
        return false;
    }
    if (!omx_meet_read_servers(app, &j->servers)) {
        std::snprintf(j->line, sizeof j->line, "--stun and --turn want HOST[:PORT]");
        return false;
    }
    // Handed over before the room is known, since the offer may turn out to be a page's and need
    // the same servers.
    omx_meet_rtc_servers(j->rtc, omx_meet_ice_config(j->servers, false));
    if (!omx_room_open(&j->room, name, port, j->code, false)) {
        std::snprintf(j->line, sizeof j->line,
                      "cannot reach the broker %s: check its address, or play on the local "
                      "network without one",
                      broker);
        return false;
    }
    std::snprintf(j->broker, sizeof j->broker, "%s", broker);
    j->room_open = true;
    // Gathered while the room is looked for: most hosts want it.
    j->ice = omx_ice_open(omx_meet_ice_config(j->servers, false));
    j->stage = omx_meet_stage::looking;
    j->phase = TO_BROKER;
    return true;
}

omx_meet_stage omx_meet_join_poll(omx_meet_join* j, int64_t now_ms) {
    if (j->stage == omx_meet_stage::failed || j->stage == omx_meet_stage::connected)
        return j->stage;
    // The clock starts with the first poll rather than in omx_meet_join_begin, which is given no
    // time.
    if (j->started_ms < 0) j->started_ms = j->phase_ms = now_ms;
    // Losing the broker ends the join in whichever phase it is, as long as no path has been found.
    if (j->room_open && !omx_room_poll(&j->room)) return broker_gone(j);
    switch (j->phase) {
        case TO_BROKER:
            return to_broker(j, now_ms);
        case FOR_OFFER:
            return for_offer(j, now_ms);
        case GATHERING:
            return gathering(j, now_ms);
        case FOR_REPLY:
            return for_reply(j, now_ms);
        case CHECKING:
            return checking(j, now_ms);
        case CHANNELS:
            return channels(j, now_ms);
        default:
            return j->stage;
    }
}

const char* omx_meet_join_line(const omx_meet_join* j) {
    return j->stage == omx_meet_stage::failed ? j->line : "";
}

void omx_meet_join_cancel(omx_meet_join* j) {
    omx_meet_rtc_join_cancel(j->rtc);
    if (j->room_open) omx_room_close(&j->room);
    j->room_open = false;
    omx_ice_close(j->ice);
    j->ice = nullptr;
    // A join that had already failed keeps its line for the window; one stopped midway or after
    // connecting has nothing to explain. The stage becomes `failed` either way, so a later poll
    // does nothing.
    if (j->stage != omx_meet_stage::failed) j->line[0] = '\0';
    j->stage = omx_meet_stage::failed;
    j->phase = DONE;
}

bool omx_meet_join_link(omx_meet_join* j, omx_enet_link* link) {
    if (j->stage != omx_meet_stage::connected) return false;
    // `link` is left untouched here: the caller gets true and must take its transport from
    // omx_meet_rtc_link.
    if (omx_meet_rtc_joined(j->rtc)) return true;  // the session goes over the data channels
    if (!j->ice) return omx_enet_connect(link, j->address, j->port, j->code);
    // The context is the address of `j->ice` itself, so `j` has to stay in place as long as the
    // link is used. After a cancel the field is null and the pipe sends and receives nothing.
    const omx_link_pipes p{.ctx = &j->ice, .count = 1, .send = pipe_send, .receive = pipe_receive};
    return omx_enet_connect_pipe(link, p, j->code);
}

omx_ice_path omx_meet_join_path(const omx_meet_join* j) {
    if (j->ice) return omx_ice_selected(j->ice);
    // The plain UDP path has no candidate pair to ask, so it is described as host to host.
    return omx_ice_path_of("host", j->address, "host", j->address);
}
