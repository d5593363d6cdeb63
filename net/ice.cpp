// The ICE agent on its own thread. Everything libnice sees happens on that
// thread, inside its GLib loop: the caller's calls only fill a ring or a
// buffer, raise an atomic flag and wake the loop, whose one "pump" source
// then does the work. The rings are allocated with the agent, so the steady
// state allocates nothing of its own.
#include "net/ice.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netdb.h>
#include <nice/agent.h>
#include <nice/debug.h>
#include <nice/interfaces.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "net/glib_thread.h"

namespace {

constexpr int SLOTS = 128;              // datagrams each ring holds: 2 s at 60 a second
constexpr guint CLOSE_LIMIT_MS = 3000;  // a TURN server that went away stops answering
constexpr size_t NAME = 256;
// Room for the longest message: "cannot find the STUN server " is 28 characters, a name at most
// 255, and with the terminating zero that makes 284 of 320.
constexpr size_t WHY = NAME + 64;  // a failure line naming a server or an address

// A fixed ring of datagrams between the two threads.
struct ring {
    // Guards every other member. The pump's work() also takes it from outside, to read `count`.
    std::mutex lock;
    std::array<std::array<uint8_t, OMX_ICE_MTU>, SLOTS> data;
    std::array<uint16_t, SLOTS> size{};
    int head = 0, count = 0;

    // Copies one datagram in behind the waiting ones. A full ring refuses the new datagram and
    // keeps the older ones. The size is not checked here: `n` must not exceed OMX_ICE_MTU, the
    // size of a slot, and both callers test that first.
    bool push(const uint8_t* p, size_t n) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == SLOTS) return false;
        // The free slot just past the newest datagram, wrapped round: with head 126 and 5 waiting,
        // 131 % 128 gives slot 3.
        const int at = (head + count) % SLOTS;
        std::memcpy(data[at].data(), p, n);
        size[at] = static_cast<uint16_t>(n);
        ++count;
        return true;
    }
    // The next datagram's size (copied when it fits `cap`), or -1 when empty.
    int pop(uint8_t* out, size_t cap) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == 0) return -1;
        const int n = size[head];
        // A datagram too big for `cap` still leaves the ring, uncopied. Its true size is returned,
        // so the caller can tell by comparing it with `cap`.
        if (static_cast<size_t>(n) <= cap) std::memcpy(out, data[head].data(), size[head]);
        head = (head + 1) % SLOTS;
        --count;
        return n;
    }
};

void copy(char* dst, size_t cap, const char* src) {
    std::snprintf(dst, cap, "%s", src ? src : "");
}

}  // namespace

struct omx_ice_agent : omx_ice_servers, omx_glib_thread {
    bool controlling = false;
    NiceAgent* agent = nullptr;  // the agent's thread's alone
    // libnice's stream id; 0 is what a failed nice_agent_add_stream returns.
    guint stream = 0;
    // Plain bools, because only the agent's thread reads or writes them.
    bool gathered = false, close_started = false;

    // Moves forward by compare-and-exchange, gathering to connecting to connected, so that a late
    // success cannot overwrite `failed`, which fail() may store from any of them.
    std::atomic<omx_ice_state> state{omx_ice_state::gathering};
    std::atomic<omx_ice_path> path{omx_ice_path::none};
    char error[WHY] = "";  // written once, before `state` turns failed

    char local[OMX_ICE_TEXT] = "";  // written once, before `local_size` is set
    std::atomic<size_t> local_size{0};
    char remote[OMX_ICE_TEXT] = "";  // the caller's, until `remote_pending` is raised
    // `remote_taken` is raised once and stays up, so a second description is refused.
    // `remote_pending` is the handover: the caller raises it when `remote` is filled, and the pump
    // lowers it when it takes the text.
    std::atomic<bool> remote_taken{false}, remote_pending{false};

    // `out` is filled by omx_ice_send and emptied by the pump; `in` is filled by on_receive and
    // emptied by omx_ice_receive.
    ring out, in;
    std::atomic<bool> closing{false};
    std::atomic<uint64_t> sent{0}, received{0}, dropped_out{0}, dropped_in{0};
};

namespace {

// Keeps the first failure and ignores later ones. It runs on the agent's thread, or in
// omx_ice_open before that thread exists, so the test and the store need no lock between them. The
// text is written before the release store, which pairs with the acquire in omx_ice_status:
// whoever sees `failed` can read a complete `error`.
void fail(omx_ice_agent* a, const char* why) {
    if (a->state.load() == omx_ice_state::failed) return;
    copy(a->error, sizeof a->error, why);
    a->state.store(omx_ice_state::failed, std::memory_order_release);
}

// A name or an address as a numeric address libnice takes; false when the
// name is unknown.
bool resolve(const char* host, char* out, size_t cap) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    const void* ip = nullptr;
    if (found->ai_family == AF_INET)
        ip = &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    else if (found->ai_family == AF_INET6)
        ip = &reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr;
    const bool ok = ip && inet_ntop(found->ai_family, ip, out, static_cast<socklen_t>(cap));
    freeaddrinfo(found);
    return ok;
}

// False when `text` is not a numeric address, since no name is looked up here, or when libnice
// does not take it.
bool add_local(omx_ice_agent* a, const char* text) {
    NiceAddress addr;
    nice_address_init(&addr);
    return nice_address_set_from_string(&addr, text) &&
           nice_agent_add_local_address(a->agent, &addr);
}

// The configured addresses, or every interface's but link-local IPv6 ones,
// which need a scope a candidate line cannot carry.
bool add_locals(omx_ice_agent* a) {
    int added = 0;
    if (a->locals[0]) {
        // strtok_r writes zeros into what it splits, so it works on a copy and `locals` stays
        // whole.
        char list[NAME];
        copy(list, sizeof list, a->locals);
        char* save = nullptr;
        // Commas and spaces both separate, and runs of them count as one, so "A, B" gives two
        // addresses. A single bad entry fails the whole agent rather than being skipped.
        for (char* t = strtok_r(list, ", ", &save); t; t = strtok_r(nullptr, ", ", &save)) {
            if (!add_local(a, t)) {
                char why[WHY];
                std::snprintf(why, sizeof why, "not a local address: %s", t);
                fail(a, why);
                return false;
            }
            ++added;
        }
    } else {
        // FALSE leaves the loopback interfaces out. An address from this list that cannot be added
        // is passed over, unlike a configured one.
        GList* ips = nice_interfaces_get_local_ips(FALSE);
        for (GList* i = ips; i; i = i->next) {
            const char* ip = static_cast<const char*>(i->data);
            in6_addr six;
            if (inet_pton(AF_INET6, ip, &six) == 1 && IN6_IS_ADDR_LINKLOCAL(&six)) continue;
            added += add_local(a, ip) ? 1 : 0;
        }
        g_list_free_full(ips, g_free);
    }
    // Reached also by a configured list of nothing but separators, which yields no entry at all.
    if (added == 0) fail(a, "no local network address to connect from");
    return added > 0;
}

// The characters ICE allows in a ufrag or password. An empty string passes, so callers check the
// length themselves.
bool ice_chars(std::string_view s) {
    for (char c : s)
        if (!g_ascii_isalnum(c) && c != '+' && c != '/') return false;
    return true;
}

// The description's lines, one at a time: key and value.
struct lines {
    std::string_view rest;
    bool next(std::string_view* key, std::string_view* value) {
        while (!rest.empty()) {
            // find gives npos when there is no further newline; the min turns that into the end of
            // the text, so a last line without a newline still counts, and `end + 1` below cannot
            // wrap.
            const size_t end = std::min(rest.find('\n'), rest.size());
            std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            // Splits at the first space only: "cand 1 1 UDP" gives the key "cand" and the value "1
            // 1 UDP". A line with no space is all key, with an empty value.
            const size_t space = std::min(line.find(' '), line.size());
            *key = line.substr(0, space);
            *value = line.substr(std::min(space + 1, line.size()));
            return true;
        }
        return false;
    }
};

// Writes the description into `local` and publishes it by setting `local_size`. With no candidate
// at all it fails the agent instead, and omx_ice_local goes on returning 0.
void build_local(omx_ice_agent* a) {
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    if (!nice_agent_get_local_credentials(a->agent, a->stream, &ufrag, &pwd)) {
        fail(a, "the ICE agent has no credentials");
        return;
    }
    char* text = a->local;
    int size = std::snprintf(text, OMX_ICE_TEXT, "ufrag %s\npwd %s\n", ufrag, pwd);
    g_free(ufrag);
    g_free(pwd);
    int candidates = 0;
    GSList* list = nice_agent_get_local_candidates(a->agent, a->stream, 1);
    for (GSList* i = list; i; i = i->next) {
        gchar* sdp =
            nice_agent_generate_local_candidate_sdp(a->agent, static_cast<NiceCandidate*>(i->data));
        // Skips the 12 characters of "a=candidate:", which apply_remote puts back on the other
        // side.
        const char* line = sdp && g_str_has_prefix(sdp, "a=candidate:") ? sdp + 12 : nullptr;
        // One that does not fit is left out; a later, shorter one may fit.
        const size_t room = OMX_ICE_TEXT - static_cast<size_t>(size);
        // The 7 are "cand " (5), the newline and the terminating zero. Checking first means
        // snprintf never cuts a candidate short, so `size` stays the true length.
        if (line && std::strlen(line) + 7 < room) {
            size += std::snprintf(text + size, room, "cand %s\n", line);
            ++candidates;
        }
        g_free(sdp);
    }
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    if (candidates == 0) {
        fail(a, a->force_relay ? "the TURN server gave no relay" : "no local candidate");
        return;
    }
    // Stored before the state changes, so a caller that sees `connecting` finds the description
    // ready. The release pairs with the acquire in omx_ice_local.
    a->local_size.store(static_cast<size_t>(size), std::memory_order_release);
    omx_ice_state was = omx_ice_state::gathering;
    a->state.compare_exchange_strong(was, omx_ice_state::connecting);
}

// Runs once at most, after gathering, on text omx_ice_remote has already checked: there is exactly
// one ufrag and one pwd line, and unknown keys are passed over.
void apply_remote(omx_ice_agent* a) {
    lines in{a->remote};
    std::string_view key, value;
    std::string ufrag, pwd;
    GSList* list = nullptr;
    while (in.next(&key, &value)) {
        if (key == "ufrag") ufrag = value;
        if (key == "pwd") pwd = value;
        if (key != "cand") continue;
        // Holds the longest value, under OMX_ICE_TEXT, with the 12-character prefix and the
        // terminating zero.
        char line[OMX_ICE_TEXT + 16];
        std::snprintf(line, sizeof line, "a=candidate:%.*s", static_cast<int>(value.size()),
                      value.data());
        NiceCandidate* c = nice_agent_parse_remote_candidate_sdp(a->agent, a->stream, line);
        if (c) list = g_slist_prepend(list, c);
    }
    // Remembered before the list is freed, because `list` itself is not reset by the freeing.
    const bool any = list != nullptr;
    if (any) {
        nice_agent_set_remote_credentials(a->agent, a->stream, ufrag.c_str(), pwd.c_str());
        nice_agent_set_remote_candidates(a->agent, a->stream, 1, list);
    }
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    if (!any) fail(a, "the peer's description has no usable candidate");
}

// libnice's signals and callbacks, all on the agent's thread.

void on_gathered(NiceAgent*, guint, gpointer data) {
    omx_ice_agent* a = static_cast<omx_ice_agent*>(data);
    // Set before the wakeup, as work() holds back a waiting description until it sees this.
    a->gathered = true;
    build_local(a);
    // A description that came early waits for this.
    g_main_context_wakeup(a->ctx);
}

void on_state(NiceAgent*, guint, guint, guint state, gpointer data) {
    omx_ice_agent* a = static_cast<omx_ice_agent*>(data);
    if (state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) {
        // libnice may report both CONNECTED and READY; the exchange succeeds for the first, and
        // the second finds `connected` and changes nothing.
        omx_ice_state was = omx_ice_state::connecting;
        a->state.compare_exchange_strong(was, omx_ice_state::connected);
    } else if (state == NICE_COMPONENT_STATE_FAILED) {
        fail(a, "no path to the peer: every ICE check failed");
    }
}

// Stores the kind of the pair just selected; when libnice later settles on another pair, the new
// value replaces the old.
void on_pair(NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate* remote, gpointer data) {
    char l[NICE_ADDRESS_STRING_LEN], r[NICE_ADDRESS_STRING_LEN];
    nice_address_to_string(&local->addr, l);
    nice_address_to_string(&remote->addr, r);
    static_cast<omx_ice_agent*>(data)->path.store(
        omx_ice_path_of(nice_candidate_type_to_string(local->type), l,
                        nice_candidate_type_to_string(remote->type), r));
}

void on_receive(NiceAgent*, guint, guint, guint len, gchar* buf, gpointer data) {
    omx_ice_agent* a = static_cast<omx_ice_agent*>(data);
    // The length test comes before the push, since a ring slot holds no more than OMX_ICE_MTU
    // bytes. A datagram that finds the ring full is lost and counted.
    if (len == 0 || len > OMX_ICE_MTU || !a->in.push(reinterpret_cast<uint8_t*>(buf), len)) {
        a->dropped_in.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    a->received.fetch_add(1, std::memory_order_relaxed);
}

void on_closed(GObject*, GAsyncResult*, gpointer data) {
    g_main_loop_quit(static_cast<omx_ice_agent*>(data)->loop);
}

// Ends the loop when on_closed has not come within CLOSE_LIMIT_MS. Either may quit first; a second
// quit does no harm, as the loop object is freed only after the thread is joined.
gboolean on_close_limit(gpointer data) {
    g_main_loop_quit(static_cast<omx_ice_agent*>(data)->loop);
    return G_SOURCE_REMOVE;
}

// The pump: one source that runs whenever the caller left work.
struct pump_source {
    // Must stay the first member: GLib allocates the whole struct and hands back a GSource
    // pointer, which owner() casts to this type.
    GSource base;
    omx_ice_agent* agent;
};

omx_ice_agent* owner(GSource* s) {
    return reinterpret_cast<pump_source*>(s)->agent;
}

bool work(omx_ice_agent* a) {
    // While closing, the pump is ready just once. Without `close_started` it would be ready on
    // each pass and the loop would spin until the close finished.
    if (a->closing.load()) return !a->close_started;
    if (a->gathered && a->remote_pending.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> guard(a->out.lock);
    return a->out.count > 0;
}

gboolean pump_prepare(GSource* s, gint* timeout) {
    *timeout = -1;
    // With no timeout the loop sleeps until something wakes it, so any call that leaves work must
    // also call g_main_context_wakeup.
    return work(owner(s));
}

gboolean pump_check(GSource* s) {
    return work(owner(s));
}

// Closing goes first and leaves whatever is still queued in `out` unsent. Otherwise a waiting
// description is applied, then the ring is emptied.
gboolean pump_dispatch(GSource* s, GSourceFunc, gpointer) {
    omx_ice_agent* a = owner(s);
    if (a->closing.load()) {
        a->close_started = true;
        // start() can fail before it makes the agent; there is then nothing to close, and the loop
        // ends at once.
        if (!a->agent) {
            g_main_loop_quit(a->loop);
            return G_SOURCE_CONTINUE;
        }
        nice_agent_close_async(a->agent, on_closed, a);
        // Attached to the agent's own context, the one this loop runs; g_timeout_add would use the
        // default context instead. The context holds its own reference, so ours is dropped
        // straight away.
        GSource* limit = g_timeout_source_new(CLOSE_LIMIT_MS);
        g_source_set_callback(limit, on_close_limit, a, nullptr);
        g_source_attach(limit, a->ctx);
        g_source_unref(limit);
        return G_SOURCE_CONTINUE;
    }
    if (a->gathered && a->remote_pending.exchange(false, std::memory_order_acquire))
        apply_remote(a);
    std::array<uint8_t, OMX_ICE_MTU> buf;
    // Each datagram is copied out first, so the ring's lock is not held during nice_agent_send and
    // the caller can go on queueing. Anything but the full length back counts as dropped, with no
    // retry.
    for (int n; (n = a->out.pop(buf.data(), buf.size())) >= 0;) {
        if (nice_agent_send(a->agent, a->stream, 1, static_cast<guint>(n),
                            reinterpret_cast<const gchar*>(buf.data())) == n)
            a->sent.fetch_add(1, std::memory_order_relaxed);
        else
            a->dropped_out.fetch_add(1, std::memory_order_relaxed);
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs PUMP = {pump_prepare, pump_check, pump_dispatch, nullptr, nullptr, nullptr};

void connect(omx_ice_agent* a, const char* signal, GCallback f) {
    g_signal_connect_data(a->agent, signal, f, a, nullptr, static_cast<GConnectFlags>(0));
}

// Makes the agent and starts gathering; false (failed) when it cannot.
bool start(omx_ice_agent* a) {
    char stun[INET6_ADDRSTRLEN] = "", turn[INET6_ADDRSTRLEN] = "";
    char why[WHY];
    if (a->stun[0] && !resolve(a->stun, stun, sizeof stun)) {
        std::snprintf(why, sizeof why, "cannot find the STUN server %s", a->stun);
        fail(a, why);
        return false;
    }
    if (a->turn[0] && !resolve(a->turn, turn, sizeof turn)) {
        std::snprintf(why, sizeof why, "cannot find the TURN server %s", a->turn);
        fail(a, why);
        return false;
    }
    a->agent = nice_agent_new_full(a->ctx, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_NONE);
    if (!a->agent) {
        fail(a, "cannot make an ICE agent");
        return false;
    }
    // No router port mapping, no TCP candidates: a game's datagrams go over UDP.
    g_object_set(a->agent, "controlling-mode", a->controlling ? TRUE : FALSE, "upnp", FALSE,
                 "ice-tcp", FALSE, "ice-udp", TRUE, "force-relay", a->force_relay ? TRUE : FALSE,
                 nullptr);
    // The TURN allocation yields the server-reflexive candidate too; asking
    // the same server for it again only delays gathering.
    if (stun[0] && std::strcmp(stun, turn) != 0)
        g_object_set(a->agent, "stun-server", stun, "stun-server-port", guint{a->stun_port},
                     nullptr);
    connect(a, "candidate-gathering-done", G_CALLBACK(on_gathered));
    connect(a, "component-state-changed", G_CALLBACK(on_state));
    connect(a, "new-selected-pair-full", G_CALLBACK(on_pair));
    if (!add_locals(a)) return false;
    a->stream = nice_agent_add_stream(a->agent, 1);
    if (a->stream == 0) {
        fail(a, "cannot add an ICE stream");
        return false;
    }
    // Applied only for a non-zero minimum and a maximum not below it; otherwise libnice picks the
    // ports.
    if (a->min_port && a->max_port >= a->min_port)
        nice_agent_set_port_range(a->agent, a->stream, 1, a->min_port, a->max_port);
    if (turn[0] && !nice_agent_set_relay_info(a->agent, a->stream, 1, turn, a->turn_port, a->user,
                                              a->password, NICE_RELAY_TYPE_TURN_UDP)) {
        fail(a, "the TURN server's address is not usable");
        return false;
    }
    nice_agent_attach_recv(a->agent, a->stream, 1, a->ctx, on_receive, a);
    if (!nice_agent_gather_candidates(a->agent, a->stream)) {
        fail(a, "cannot gather candidates: no free port on the local addresses");
        return false;
    }
    return true;
}

void run(omx_ice_agent* a) {
    // Makes this context the default for asynchronous calls begun on this thread, so that their
    // completions, on_closed among them, arrive in this loop.
    g_main_context_push_thread_default(a->ctx);
    // The result is not needed: a failure is already in `state`, and the loop runs on either way
    // until omx_ice_close ends it.
    start(a);
    g_main_loop_run(a->loop);
    if (a->agent) {
        // Takes on_receive off before the agent is released, so nothing more enters `in` while it
        // is taken down.
        nice_agent_attach_recv(a->agent, a->stream, 1, a->ctx, nullptr, nullptr);
        g_object_unref(a->agent);
        a->agent = nullptr;
    }
    // What the agent left to its loop (its sockets' sources) ends here.
    for (int i = 0; i < 100 && g_main_context_iteration(a->ctx, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(a->ctx);
}

}  // namespace

// Returns an agent even when it has already failed, so that the caller can read omx_ice_error; it
// must still be closed.
omx_ice_agent* omx_ice_open(const omx_ice_config& c) {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        // GLib sends its debug and info lines to standard output, which is
        // the program's own; what it says goes to standard error instead.
        g_log_writer_default_set_use_stderr(TRUE);
        // libnice's debug lines (NICE_DEBUG) print the TURN password. Its
        // class reads the variable when first made, so it is made first.
        g_type_class_unref(g_type_class_ref(nice_agent_get_type()));
        nice_debug_disable(TRUE);
    });

    auto a = std::make_unique<omx_ice_agent>();
    a->controlling = c.controlling;
    omx_ice_servers_of(c, a.get());
    // This failure comes before any thread starts, and none is started for it below. The context
    // and pump are made all the same, because closing expects them.
    if (c.force_relay && !a->turn[0]) fail(a.get(), "relay forced without a TURN server");

    // The pump must point at its agent before the thread starts, since the loop's first pass
    // already calls work().
    reinterpret_cast<pump_source*>(omx_glib_thread_open(a.get(), &PUMP, sizeof(pump_source)))
        ->agent = a.get();
    if (a->state.load() != omx_ice_state::failed) a->thread = std::thread(run, a.get());
    return a.release();
}

void omx_ice_close(omx_ice_agent* a) {
    if (!a) return;
    // Frees the agent on return, after omx_glib_thread_close has joined the thread that uses it.
    // `closing` is raised before that call, whose wakeup makes the pump look at it.
    std::unique_ptr<omx_ice_agent> own(a);
    a->closing.store(true);
    omx_glib_thread_close(a, a);
}

omx_ice_state omx_ice_status(const omx_ice_agent* a) {
    return a->state.load(std::memory_order_acquire);
}

omx_ice_path omx_ice_selected(const omx_ice_agent* a) {
    return a->path.load();
}

// The text is handed out only in the failed state, after which it no longer changes. The pointer
// is good until omx_ice_close.
const char* omx_ice_error(const omx_ice_agent* a) {
    return omx_ice_status(a) == omx_ice_state::failed ? a->error : "";
}

size_t omx_ice_local(const omx_ice_agent* a, char* out, size_t cap) {
    const size_t n = a->local_size.load(std::memory_order_acquire);
    // The length excludes the terminating zero, hence the extra byte: a text of 300 needs a `cap`
    // of at least 301.
    if (n == 0 || n + 1 > cap) return 0;
    std::memcpy(out, a->local, n);
    out[n] = 0;
    return n;
}

// Checks everything before it touches the agent, so a refused text does not use up the one
// description allowed. It may be called while still gathering; the pump then holds the text until
// on_gathered.
bool omx_ice_remote(omx_ice_agent* a, const char* text) {
    const size_t n = std::strlen(text);
    if (n == 0 || n >= OMX_ICE_TEXT) return false;
    for (size_t i = 0; i < n; ++i)
        if ((text[i] < 0x20 || text[i] > 0x7e) && text[i] != '\n' && text[i] != '\r') return false;
    // ICE's own limits: a ufrag of 4 to 256 characters, a password of 22 to 256.
    lines in{std::string_view(text, n)};
    std::string_view key, value;
    int ufrags = 0, pwds = 0, cands = 0;
    while (in.next(&key, &value)) {
        if (key == "ufrag" && (value.size() < 4 || value.size() > 256 || !ice_chars(value)))
            return false;
        if (key == "pwd" && (value.size() < 22 || value.size() > 256 || !ice_chars(value)))
            return false;
        ufrags += key == "ufrag";
        pwds += key == "pwd";
        cands += key == "cand" && !value.empty();
    }
    if (ufrags != 1 || pwds != 1 || cands == 0) return false;
    // Only the first valid caller gets past, so `remote` is written once, and never while the pump
    // may be reading it.
    if (a->remote_taken.exchange(true)) return false;  // one description a connection
    std::memcpy(a->remote, text, n + 1);
    // Raised after the copy, zero included. The release pairs with the pump's acquire, so the
    // agent's thread sees the whole text.
    a->remote_pending.store(true, std::memory_order_release);
    g_main_context_wakeup(a->ctx);
    return true;
}

// True means queued, not sent: libnice may still refuse the datagram later, which shows only in
// `dropped_out`.
bool omx_ice_send(omx_ice_agent* a, const uint8_t* data, size_t size) {
    if (size == 0 || size > OMX_ICE_MTU || omx_ice_status(a) != omx_ice_state::connected)
        return false;
    if (!a->out.push(data, size)) {
        a->dropped_out.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    g_main_context_wakeup(a->ctx);
    return true;
}

// Skips datagrams longer than `cap` and goes on to the next, so a return of -1 means the ring is
// empty. A skipped one was already counted in `received` and is now in `dropped_in` too.
int omx_ice_receive(omx_ice_agent* a, uint8_t* buf, size_t cap) {
    for (;;) {
        const int n = a->in.pop(buf, cap);
        if (n < 0 || static_cast<size_t>(n) <= cap) return n;
        a->dropped_in.fetch_add(1, std::memory_order_relaxed);
    }
}

// The counters are read one after another while the agent's thread goes on counting, so they need
// not all belong to the same instant.
omx_ice_counts omx_ice_traffic(const omx_ice_agent* a) {
    omx_ice_counts c;
    c.sent = a->sent.load();
    c.received = a->received.load();
    c.dropped_out = a->dropped_out.load();
    c.dropped_in = a->dropped_in.load();
    return c;
}

namespace {

// Private, shared, loopback and link-local ranges: addresses a NAT keeps
// inside a home.
bool inside(const char* addr) {
    in_addr four;
    if (inet_pton(AF_INET, addr, &four) == 1) {
        const uint32_t a = ntohl(four.s_addr);
        return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 20) == 0xac1 || (a >> 16) == 0xc0a8 ||
               (a >> 16) == 0xa9fe;
    }
    in6_addr six;
    if (inet_pton(AF_INET6, addr, &six) != 1) return false;
    return IN6_IS_ADDR_LOOPBACK(&six) || IN6_IS_ADDR_LINKLOCAL(&six) ||
           (six.s6_addr[0] & 0xfe) == 0xfc;
}

}  // namespace

omx_ice_path omx_ice_path_of(const char* local_type, const char* local_addr,
                             const char* remote_type, const char* remote_addr) {
    // Tested before the addresses, because a relay may itself sit on a private address and must
    // still count as `relay`.
    if (std::strcmp(local_type, "relay") == 0 || std::strcmp(remote_type, "relay") == 0)
        return omx_ice_path::relay;
    if (inside(local_addr) && inside(remote_addr)) return omx_ice_path::lan;
    return omx_ice_path::direct;
}

const char* omx_ice_path_name(omx_ice_path p) {
    switch (p) {
        case omx_ice_path::lan:
            return "lan";
        case omx_ice_path::direct:
            return "direct";
        case omx_ice_path::relay:
            return "relay";
        case omx_ice_path::none:
            break;
    }
    // Outside the switch, so a value that is none of the enumerators also gets a name and not a
    // null pointer.
    return "none";
}
