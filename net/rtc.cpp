// The peer connection on its own thread. GStreamer is reached through a
// table of its functions, loaded with dlopen when the first connection
// opens, and webrtcbin through its GObject signals and properties: the
// program links only GLib, and the WebRTC library's two functions need no
// header of its own. webrtcbin calls back on threads of its own (promises,
// candidates, channel events); those callbacks only fill the rings and the
// text queue, or go on with the negotiation as webrtcbin expects. The
// caller's calls fill a ring or a buffer, raise an atomic flag and wake this
// connection's loop, whose one "pump" source then does the work.
#include "net/rtc.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <glib.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "net/glib_thread.h"

namespace {

constexpr int SLOTS_OUT = 256;  // packets queued to send: a whole snapshot and more
constexpr int SLOTS_IN = 512;   // packets received and not yet taken
constexpr int TEXTS = 48;       // texts for the peer: description parts and candidates
constexpr int CANDIDATES = 32;  // the peer's candidates not yet handed to webrtcbin
constexpr size_t PART = 900;    // a description's bytes in one room text
constexpr int PARTS = 8;
constexpr size_t NAME = 256;
constexpr size_t WHY = NAME + 64;
constexpr gint64 CLOSE_MS = 3000;  // the longest a close waits for the channels

// webrtcbin's enumerations, as its headers number them.
constexpr int BUNDLE_MAX_BUNDLE = 3;
constexpr int TRANSPORT_RELAY = 1;
constexpr int ICE_FAILED = 4;
constexpr int PEER_FAILED = 4, PEER_CLOSED = 5;
constexpr int SDP_OFFER = 1, SDP_ANSWER = 3;
constexpr int CHANNEL_OPEN = 2, CHANNEL_CLOSED = 4;

// What GStreamer's WebRTC library gives: its session description's layout
// (a type, then the SDP message), which is all of it that is read here.
struct session_description {
    int type;
    GstSDPMessage* sdp;
};

// The functions used, resolved from the libraries once.
struct gst_table {
    decltype(&gst_init_check) init_check;
    decltype(&gst_pipeline_new) pipeline_new;
    decltype(&gst_element_factory_make) factory_make;
    decltype(&gst_element_factory_find) factory_find;
    decltype(&gst_bin_add) bin_add;
    decltype(&gst_element_set_state) set_state;
    decltype(&gst_object_unref) object_unref;
    decltype(&gst_promise_new_with_change_func) promise_new;
    decltype(&gst_promise_get_reply) promise_reply;
    decltype(&gst_mini_object_unref) mini_unref;
    decltype(&gst_structure_new) structure_new;
    decltype(&gst_structure_free) structure_free;
    decltype(&gst_structure_get_value) structure_value;
    decltype(&gst_sdp_message_new_from_text) sdp_from_text;
    decltype(&gst_sdp_message_as_text) sdp_as_text;
    decltype(&gst_sdp_message_free) sdp_free;
    void* (*description_new)(int type, GstSDPMessage* sdp);
};

gst_table g_gst;
bool g_loaded = false;
char g_load_error[WHY] = "";

void copy(char* dst, size_t cap, const char* src) {
    std::snprintf(dst, cap, "%s", src ? src : "");
}

template <typename F>
bool symbol(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(lib, name));
    if (!*out) std::snprintf(g_load_error, sizeof g_load_error, "GStreamer has no %s", name);
    return *out != nullptr;
}

// The libraries and the elements a data channel needs: webrtcbin (plugins
// bad), its DTLS and SCTP elements, and libnice's GStreamer plugin.
bool load() {
    void* core = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    void* sdp = core ? dlopen("libgstsdp-1.0.so.0", RTLD_NOW | RTLD_GLOBAL) : nullptr;
    void* webrtc = sdp ? dlopen("libgstwebrtc-1.0.so.0", RTLD_NOW | RTLD_GLOBAL) : nullptr;
    if (!webrtc) {
        std::snprintf(g_load_error, sizeof g_load_error,
                      "cannot load GStreamer's WebRTC libraries (%s): install "
                      "gstreamer1.0-plugins-bad and gstreamer1.0-nice",
                      dlerror());
        return false;
    }
    gst_table& t = g_gst;
    if (!symbol(core, "gst_init_check", &t.init_check) ||
        !symbol(core, "gst_pipeline_new", &t.pipeline_new) ||
        !symbol(core, "gst_element_factory_make", &t.factory_make) ||
        !symbol(core, "gst_element_factory_find", &t.factory_find) ||
        !symbol(core, "gst_bin_add", &t.bin_add) ||
        !symbol(core, "gst_element_set_state", &t.set_state) ||
        !symbol(core, "gst_object_unref", &t.object_unref) ||
        !symbol(core, "gst_promise_new_with_change_func", &t.promise_new) ||
        !symbol(core, "gst_promise_get_reply", &t.promise_reply) ||
        !symbol(core, "gst_mini_object_unref", &t.mini_unref) ||
        !symbol(core, "gst_structure_new", &t.structure_new) ||
        !symbol(core, "gst_structure_free", &t.structure_free) ||
        !symbol(core, "gst_structure_get_value", &t.structure_value) ||
        !symbol(sdp, "gst_sdp_message_new_from_text", &t.sdp_from_text) ||
        !symbol(sdp, "gst_sdp_message_as_text", &t.sdp_as_text) ||
        !symbol(sdp, "gst_sdp_message_free", &t.sdp_free) ||
        !symbol(webrtc, "gst_webrtc_session_description_new", &t.description_new))
        return false;
    GError* error = nullptr;
    if (!t.init_check(nullptr, nullptr, &error)) {
        std::snprintf(g_load_error, sizeof g_load_error, "GStreamer does not start: %s",
                      error ? error->message : "no reason given");
        if (error) g_error_free(error);
        return false;
    }
    for (const char* element : {"webrtcbin", "dtlsenc", "sctpenc", "nicesrc"}) {
        GstElementFactory* f = t.factory_find(element);
        if (!f) {
            std::snprintf(g_load_error, sizeof g_load_error,
                          "GStreamer has no %s element: install gstreamer1.0-plugins-bad and "
                          "gstreamer1.0-nice",
                          element);
            return false;
        }
        t.object_unref(f);
    }
    return true;
}

bool loaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        // GLib's debug lines go to standard output, the program's own.
        g_log_writer_default_set_use_stderr(TRUE);
        g_loaded = load();
    });
    return g_loaded;
}

// A fixed ring of packets between two threads, each with its channel.
template <int N>
struct ring {
    std::mutex lock;
    std::array<std::array<uint8_t, OMX_RTC_MTU>, N> data;
    std::array<uint16_t, N> size{};
    std::array<bool, N> reliable{};
    int head = 0, count = 0;
    size_t reliable_bytes = 0;

    bool push(const uint8_t* p, size_t n, bool rel) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == N) return false;
        const int at = (head + count) % N;
        std::memcpy(data[at].data(), p, n);
        size[at] = static_cast<uint16_t>(n);
        reliable[at] = rel;
        reliable_bytes += rel ? n : 0;
        ++count;
        return true;
    }
    // The next packet's size (copied when it fits `cap`), or -1 when empty.
    int pop(uint8_t* out, size_t cap, bool* rel) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == 0) return -1;
        const int n = size[head];
        if (static_cast<size_t>(n) <= cap) std::memcpy(out, data[head].data(), size[head]);
        *rel = reliable[head];
        reliable_bytes -= *rel ? static_cast<size_t>(n) : 0;
        head = (head + 1) % N;
        --count;
        return n;
    }
    bool empty() {
        std::lock_guard<std::mutex> guard(lock);
        return count == 0;
    }
    size_t queued_reliable() {
        std::lock_guard<std::mutex> guard(lock);
        return reliable_bytes;
    }
};

// Texts waiting to be taken: this side's for the caller, or the peer's
// candidates for webrtcbin.
template <int N, size_t SIZE>
struct text_queue {
    std::mutex lock;
    std::array<std::array<char, SIZE>, N> text;
    int head = 0, count = 0;

    bool push(const char* s, size_t n) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == N || n >= SIZE) return false;
        char* at = text[static_cast<size_t>((head + count) % N)].data();
        std::memcpy(at, s, n);
        at[n] = '\0';
        ++count;
        return true;
    }
    size_t pop(char* out, size_t cap) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == 0) return 0;
        const char* s = text[static_cast<size_t>(head)].data();
        const size_t n = std::strlen(s);
        if (n + 1 > cap) return 0;
        std::memcpy(out, s, n + 1);
        head = (head + 1) % N;
        --count;
        return n;
    }
    bool empty() {
        std::lock_guard<std::mutex> guard(lock);
        return count == 0;
    }
};

}  // namespace

struct omx_rtc : omx_ice_servers, omx_glib_thread {
    bool offer = false;
    GstElement* pipeline = nullptr;  // the connection's thread's alone
    GstElement* webrtc = nullptr;
    GObject* channel[2] = {};  // 0 unreliable, 1 reliable
    bool close_started = false;
    gint64 close_by = 0;

    std::atomic<omx_rtc_state> state{omx_rtc_state::starting};
    std::mutex error_lock;
    char error[WHY] = "";
    std::atomic<int> opened{0};       // a bit for each channel that opened
    std::atomic<size_t> buffered{0};  // the reliable channel's, not yet sent

    // This side's media id, from its description, for its candidates.
    char mid[32] = "0";
    text_queue<TEXTS, OMX_RTC_TEXT> out_texts;

    // The peer's description, joined on the caller's side from its parts;
    // handed over once whole, by `remote_pending`.
    char remote[OMX_RTC_SDP] = "";
    size_t remote_size = 0;
    int remote_parts = 0, remote_next = 0;
    bool remote_done = false;
    std::atomic<bool> remote_pending{false};
    std::atomic<bool> remote_applied{false};
    text_queue<CANDIDATES, OMX_RTC_TEXT> in_candidates;

    ring<SLOTS_OUT> out;
    ring<SLOTS_IN> in;
    std::atomic<bool> closing{false};
    std::atomic<uint64_t> sent{0}, received{0}, sent_bytes{0}, received_bytes{0};
    std::atomic<uint64_t> dropped_out{0}, dropped_in{0};
};

namespace {

void fail(omx_rtc* r, const char* why) {
    {
        std::lock_guard<std::mutex> guard(r->error_lock);
        if (r->error[0]) return;
        copy(r->error, sizeof r->error, why);
    }
    r->state.store(omx_rtc_state::failed, std::memory_order_release);
}

// Moves the state on, never back from open, closed or failed.
void advance(omx_rtc* r, omx_rtc_state from, omx_rtc_state to) {
    r->state.compare_exchange_strong(from, to);
}

// A room text's head: its key=value lines up to the "." line, then the body.
struct head {
    std::string_view rtc, type, part, mid, mline, body;
    bool has_body = false;
};

head read_head(std::string_view text) {
    head h;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == ".") {
            h.body = text;
            h.has_body = true;
            break;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "rtc") h.rtc = value;
        if (key == "type") h.type = value;
        if (key == "part") h.part = value;
        if (key == "mid") h.mid = value;
        if (key == "mline") h.mline = value;
    }
    return h;
}

bool printable(std::string_view s) {
    for (char c : s)
        if ((c < 0x20 || c > 0x7e) && c != '\n' && c != '\r') return false;
    return true;
}

// This side's description, cut into the room's parts.
void push_description(omx_rtc* r, const char* type, const char* sdp) {
    const size_t n = std::strlen(sdp);
    const int parts = static_cast<int>((n + PART - 1) / PART);
    if (parts < 1 || parts > PARTS) {
        fail(r, "this side's description is too long for the room");
        return;
    }
    for (int i = 0; i < parts; ++i) {
        char text[OMX_RTC_TEXT];
        const size_t at = static_cast<size_t>(i) * PART;
        std::snprintf(text, sizeof text, "rtc=sdp\ntype=%s\npart=%d/%d\n.\n%.*s", type, i + 1,
                      parts, static_cast<int>(std::min(PART, n - at)), sdp + at);
        if (!r->out_texts.push(text, std::strlen(text)))
            fail(r, "too many texts wait for the room");
    }
}

// The first media id a description names.
void find_mid(const char* sdp, char* out, size_t cap) {
    const char* m = std::strstr(sdp, "a=mid:");
    if (!m) return;
    m += 6;
    const size_t n = std::strcspn(m, "\r\n");
    if (n > 0 && n < cap) {
        std::memcpy(out, m, n);
        out[n] = '\0';
    }
}

// The index of the media line whose id is `mid` in a description, or 0.
guint mline_of(const char* sdp, std::string_view mid) {
    guint index = 0;
    bool seen = false;
    for (const char* p = sdp; (p = std::strstr(p, "\n")) != nullptr;) {
        ++p;
        if (std::strncmp(p, "m=", 2) == 0) {
            index += seen ? 1 : 0;
            seen = true;
        } else if (seen && std::strncmp(p, "a=mid:", 6) == 0) {
            const std::string_view id(p + 6, std::strcspn(p + 6, "\r\n"));
            if (id == mid) return index;
        }
    }
    return 0;
}

// webrtcbin's callbacks, on its own threads.

void set_local(omx_rtc* r, GstPromise* p, const char* field, const char* type) {
    const GstStructure* reply = g_gst.promise_reply(p);
    const GValue* v = reply ? g_gst.structure_value(reply, field) : nullptr;
    auto* d = v ? static_cast<session_description*>(g_value_get_boxed(v)) : nullptr;
    if (!d || !d->sdp) {
        char why[WHY];
        std::snprintf(why, sizeof why, "webrtcbin made no %s", type);
        fail(r, why);
        g_gst.mini_unref(GST_MINI_OBJECT_CAST(p));
        return;
    }
    // The description goes out before any candidate, which setting it
    // starts gathering: a page takes no candidate before a description. The
    // media id is known before the first candidate asks for it.
    gchar* text = g_gst.sdp_as_text(d->sdp);
    find_mid(text, r->mid, sizeof r->mid);
    push_description(r, type, text);
    g_free(text);
    g_signal_emit_by_name(r->webrtc, "set-local-description", d, nullptr);
    g_gst.mini_unref(GST_MINI_OBJECT_CAST(p));
    advance(r, omx_rtc_state::starting, omx_rtc_state::negotiating);
}

void on_offer(GstPromise* p, gpointer data) {
    set_local(static_cast<omx_rtc*>(data), p, "offer", "offer");
}

void on_answer(GstPromise* p, gpointer data) {
    set_local(static_cast<omx_rtc*>(data), p, "answer", "answer");
}

// A candidate names its media line both ways: by id, as a page takes it,
// and by index, as webrtcbin gives it.
void on_candidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    omx_rtc* r = static_cast<omx_rtc*>(data);
    if (!candidate) return;
    const char* c = g_str_has_prefix(candidate, "a=") ? candidate + 2 : candidate;
    char text[OMX_RTC_TEXT];
    std::snprintf(text, sizeof text, "rtc=cand\nmid=%s\nmline=%u\n.\n%s", r->mid, mline, c);
    if (!r->out_texts.push(text, std::strlen(text))) fail(r, "too many texts wait for the room");
}

void on_ice_state(GObject* o, GParamSpec*, gpointer data) {
    int state = 0;
    g_object_get(o, "ice-connection-state", &state, nullptr);
    if (state == ICE_FAILED)
        fail(static_cast<omx_rtc*>(data), "no path to the peer: every ICE check failed");
}

void on_peer_state(GObject* o, GParamSpec*, gpointer data) {
    omx_rtc* r = static_cast<omx_rtc*>(data);
    int state = 0;
    g_object_get(o, "connection-state", &state, nullptr);
    if (state == PEER_FAILED) fail(r, "the connection to the peer failed (ICE or DTLS)");
    if (state == PEER_CLOSED) advance(r, omx_rtc_state::open, omx_rtc_state::closed);
}

// A channel may say it opened more than once: each counts once.
void on_open(GObject* c, gpointer data) {
    omx_rtc* r = static_cast<omx_rtc*>(data);
    const int bit = c == r->channel[0] ? 1 : 2;
    if ((r->opened.fetch_or(bit) | bit) == 3) {
        advance(r, omx_rtc_state::negotiating, omx_rtc_state::open);
        advance(r, omx_rtc_state::starting, omx_rtc_state::open);
    }
}

void on_close(GObject*, gpointer data) {
    omx_rtc* r = static_cast<omx_rtc*>(data);
    if (!r->closing.load()) advance(r, omx_rtc_state::open, omx_rtc_state::closed);
}

void on_error(GObject*, GError* error, gpointer data) {
    char why[WHY];
    std::snprintf(why, sizeof why, "a data channel failed: %s",
                  error ? error->message : "no reason given");
    fail(static_cast<omx_rtc*>(data), why);
}

// A packet from either channel. One from the reliable channel that finds
// the queue full fails the connection rather than be lost unsaid.
void take(omx_rtc* r, GBytes* bytes, bool reliable) {
    gsize n = 0;
    const auto* p = static_cast<const uint8_t*>(bytes ? g_bytes_get_data(bytes, &n) : nullptr);
    if (!p || n == 0 || n > OMX_RTC_MTU || !r->in.push(p, n, reliable)) {
        r->dropped_in.fetch_add(1, std::memory_order_relaxed);
        if (reliable) fail(r, "a reliable packet found the receive queue full");
        return;
    }
    r->received.fetch_add(1, std::memory_order_relaxed);
    r->received_bytes.fetch_add(n, std::memory_order_relaxed);
}

void on_message(GObject*, GBytes* bytes, gpointer data) {
    take(static_cast<omx_rtc*>(data), bytes, false);
}

void on_reliable_message(GObject*, GBytes* bytes, gpointer data) {
    take(static_cast<omx_rtc*>(data), bytes, true);
}

void on_remote_set(GstPromise* p, gpointer data);

void connect(gpointer object, const char* signal, GCallback f, omx_rtc* r) {
    g_signal_connect_data(object, signal, f, r, nullptr, static_cast<GConnectFlags>(0));
}

// Both channels, negotiated with their fixed ids.
bool make_channels(omx_rtc* r) {
    static constexpr const char* LABELS[2] = {"inputs", "control"};
    for (int i = 0; i < 2; ++i) {
        GstStructure* options =
            i == 0 ? g_gst.structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE,
                                         "max-retransmits", G_TYPE_INT, 0, "negotiated",
                                         G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT, 0, nullptr)
                   : g_gst.structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, "negotiated",
                                         G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT, 1, nullptr);
        GObject* c = nullptr;
        g_signal_emit_by_name(r->webrtc, "create-data-channel", LABELS[i], options, &c);
        g_gst.structure_free(options);
        if (!c) {
            fail(r, "webrtcbin made no data channel");
            return false;
        }
        r->channel[i] = c;
        connect(c, "on-open", G_CALLBACK(on_open), r);
        connect(c, "on-close", G_CALLBACK(on_close), r);
        connect(c, "on-error", G_CALLBACK(on_error), r);
        connect(c, "on-message-data", G_CALLBACK(i == 0 ? on_message : on_reliable_message), r);
        // A channel that was open before its signal was connected.
        int ready = 0;
        g_object_get(c, "ready-state", &ready, nullptr);
        if (ready == CHANNEL_OPEN) on_open(c, r);
    }
    return true;
}

void on_remote_set(GstPromise* p, gpointer data) {
    omx_rtc* r = static_cast<omx_rtc*>(data);
    const GstStructure* reply = g_gst.promise_reply(p);
    const bool refused = reply && g_gst.structure_value(reply, "error");
    g_gst.mini_unref(GST_MINI_OBJECT_CAST(p));
    if (refused) {
        fail(r, "webrtcbin refused the peer's description");
        return;
    }
    r->remote_applied.store(true);
    g_main_context_wakeup(r->ctx);  // candidates that came first go in now
    if (r->offer) return;
    g_signal_emit_by_name(r->webrtc, "create-answer", nullptr,
                          g_gst.promise_new(on_answer, r, nullptr));
}

// On the connection's thread.

void apply_remote(omx_rtc* r) {
    GstSDPMessage* sdp = nullptr;
    if (g_gst.sdp_from_text(r->remote, &sdp) != GST_SDP_OK || !sdp) {
        fail(r, "the peer's description is not SDP");
        return;
    }
    void* d = g_gst.description_new(r->offer ? SDP_ANSWER : SDP_OFFER, sdp);
    g_signal_emit_by_name(r->webrtc, "set-remote-description", d,
                          g_gst.promise_new(on_remote_set, r, nullptr));
    g_boxed_free(g_type_from_name("GstWebRTCSessionDescription"), d);
    advance(r, omx_rtc_state::starting, omx_rtc_state::negotiating);
}

void apply_candidates(omx_rtc* r) {
    char text[OMX_RTC_TEXT];
    while (r->in_candidates.pop(text, sizeof text)) {
        // The body ends the text, so it ends with the text's zero.
        const head h = read_head(text);
        guint mline = h.mline.empty() ? mline_of(r->remote, h.mid) : 0;
        for (char c : h.mline.substr(0, 4))
            mline = mline * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
        g_signal_emit_by_name(r->webrtc, "add-ice-candidate", mline, h.body.data());
    }
}

void send_out(omx_rtc* r) {
    std::array<uint8_t, OMX_RTC_MTU> buf;
    bool reliable = false;
    for (int n; (n = r->out.pop(buf.data(), buf.size(), &reliable)) >= 0;) {
        GObject* c = r->channel[reliable ? 1 : 0];
        GBytes* bytes = g_bytes_new(buf.data(), static_cast<gsize>(n));
        g_signal_emit_by_name(c, "send-data", bytes);
        g_bytes_unref(bytes);
        r->sent.fetch_add(1, std::memory_order_relaxed);
        r->sent_bytes.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    }
    if (r->channel[1]) {
        guint64 amount = 0;
        g_object_get(r->channel[1], "buffered-amount", &amount, nullptr);
        r->buffered.store(static_cast<size_t>(amount));
    }
}

// The pump: one source that runs whenever the caller left work.
struct pump_source {
    GSource base;
    omx_rtc* rtc;
};

omx_rtc* owner(GSource* s) {
    return reinterpret_cast<pump_source*>(s)->rtc;
}

bool work(omx_rtc* r) {
    if (r->closing.load()) return !r->close_started;
    if (r->remote_pending.load(std::memory_order_acquire)) return true;
    if (r->remote_applied.load() && !r->in_candidates.empty()) return true;
    return r->opened.load() == 3 && !r->out.empty();
}

gboolean pump_prepare(GSource* s, gint* timeout) {
    omx_rtc* r = owner(s);
    *timeout = r->close_started ? 10 : -1;
    return work(r);
}

// Once closing, every 10 ms until the channels say they closed.
gboolean pump_check(GSource* s) {
    return owner(s)->close_started || work(owner(s));
}

// Closes the channels, then waits (bounded) for them to say so before the
// pipeline stops, so that the peer hears of the close. Channels that never
// opened have nothing to say.
void close_step(omx_rtc* r) {
    if (!r->close_started) {
        r->close_started = true;
        r->close_by = g_get_monotonic_time() + CLOSE_MS * 1000;
        if (r->opened.load() != 3) {
            g_main_loop_quit(r->loop);
            return;
        }
        send_out(r);
        for (GObject* c : r->channel) g_signal_emit_by_name(c, "close");
    }
    bool done = true;
    for (GObject* c : r->channel) {
        int ready = 0;
        g_object_get(c, "ready-state", &ready, nullptr);
        done = done && ready == CHANNEL_CLOSED;
    }
    if (done || g_get_monotonic_time() > r->close_by) g_main_loop_quit(r->loop);
}

gboolean pump_dispatch(GSource* s, GSourceFunc, gpointer) {
    omx_rtc* r = owner(s);
    if (r->closing.load()) {
        close_step(r);
        return G_SOURCE_CONTINUE;
    }
    if (r->remote_pending.exchange(false, std::memory_order_acquire)) apply_remote(r);
    if (r->remote_applied.load()) apply_candidates(r);
    if (r->opened.load() == 3) send_out(r);
    return G_SOURCE_CONTINUE;
}

GSourceFuncs PUMP = {pump_prepare, pump_check, pump_dispatch, nullptr, nullptr, nullptr};

// The server addresses as webrtcbin takes them.
void server_uris(const omx_rtc* r, char* stun, char* turn, size_t cap) {
    stun[0] = turn[0] = '\0';
    // With TURN the allocation yields the reflexive candidate too; asking
    // the same server for it again only delays gathering.
    if (r->stun[0] && std::strcmp(r->stun, r->turn) != 0)
        std::snprintf(stun, cap, "stun://%s:%u", r->stun, r->stun_port);
    if (r->turn[0]) {
        gchar* user = g_uri_escape_string(r->user, nullptr, FALSE);
        gchar* password = g_uri_escape_string(r->password, nullptr, FALSE);
        std::snprintf(turn, cap, "turn://%s:%s@%s:%u", user, password, r->turn, r->turn_port);
        explicit_bzero(password, std::strlen(password));
        g_free(user);
        g_free(password);
    }
}

// The ICE agent inside webrtcbin: the addresses and ports asked for, and no
// router port mapping or TCP candidates.
bool configure_ice(omx_rtc* r) {
    GObject* ice = nullptr;
    g_object_get(r->webrtc, "ice-agent", &ice, nullptr);
    if (!ice) {
        fail(r, "webrtcbin has no ICE agent");
        return false;
    }
    g_object_set(ice, "ice-tcp", FALSE, nullptr);
    if (r->min_port && r->max_port >= r->min_port)
        g_object_set(ice, "min-rtp-port", guint{r->min_port}, "max-rtp-port", guint{r->max_port},
                     nullptr);
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        g_object_set(agent, "upnp", FALSE, nullptr);
        g_object_unref(agent);
    }
    char list[NAME];
    copy(list, sizeof list, r->locals);
    char* save = nullptr;
    bool ok = true;
    for (char* t = strtok_r(list, ", ", &save); t && ok; t = strtok_r(nullptr, ", ", &save)) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", t, &added);
        if (!added) {
            char why[WHY];
            std::snprintf(why, sizeof why, "not a local address: %s", t);
            fail(r, why);
            ok = false;
        }
    }
    g_object_unref(ice);
    return ok;
}

bool start(omx_rtc* r) {
    if (!loaded()) {
        fail(r, g_load_error);
        return false;
    }
    r->pipeline = g_gst.pipeline_new(nullptr);
    r->webrtc = g_gst.factory_make("webrtcbin", nullptr);
    if (!r->pipeline || !r->webrtc) {
        fail(r, "cannot make webrtcbin");
        return false;
    }
    g_gst.bin_add(GST_BIN_CAST(r->pipeline), r->webrtc);
    char stun[NAME + 16], turn[3 * NAME + 32];
    server_uris(r, stun, turn, sizeof turn);
    g_object_set(r->webrtc, "bundle-policy", BUNDLE_MAX_BUNDLE, "ice-transport-policy",
                 r->force_relay ? TRANSPORT_RELAY : 0, nullptr);
    if (stun[0]) g_object_set(r->webrtc, "stun-server", stun, nullptr);
    if (turn[0]) g_object_set(r->webrtc, "turn-server", turn, nullptr);
    explicit_bzero(turn, sizeof turn);
    if (!configure_ice(r)) return false;
    connect(r->webrtc, "on-ice-candidate", G_CALLBACK(on_candidate), r);
    connect(r->webrtc, "notify::ice-connection-state", G_CALLBACK(on_ice_state), r);
    connect(r->webrtc, "notify::connection-state", G_CALLBACK(on_peer_state), r);
    if (g_gst.set_state(r->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(r, "webrtcbin does not start");
        return false;
    }
    // Both sides make the channels before any description: once the SCTP
    // transport exists webrtcbin takes no id past its channel count, which
    // it knows only when associated. The offer is made once, right after:
    // webrtcbin's own negotiation-needed comes twice, the first time with
    // an empty bundle.
    if (!make_channels(r)) return false;
    if (r->offer)
        g_signal_emit_by_name(r->webrtc, "create-offer", nullptr,
                              g_gst.promise_new(on_offer, r, nullptr));
    return true;
}

void run(omx_rtc* r) {
    g_main_context_push_thread_default(r->ctx);
    start(r);
    g_main_loop_run(r->loop);
    if (r->pipeline) {
        for (GObject*& c : r->channel) {
            if (c) {
                g_signal_handlers_disconnect_by_data(c, r);
                g_object_unref(c);
            }
            c = nullptr;
        }
        if (r->webrtc) g_signal_handlers_disconnect_by_data(r->webrtc, r);
        g_gst.set_state(r->pipeline, GST_STATE_NULL);
        g_gst.object_unref(r->pipeline);
    } else if (r->webrtc) {
        g_gst.object_unref(r->webrtc);
    }
    r->pipeline = r->webrtc = nullptr;
    g_source_destroy(r->pump);
    for (int i = 0; i < 100 && g_main_context_iteration(r->ctx, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(r->ctx);
}

bool t_send(void* ctx, int peer, const uint8_t* data, size_t size, bool reliable) {
    return peer == 0 && omx_rtc_send(static_cast<omx_rtc*>(ctx), data, size, reliable);
}

int t_receive(void* ctx, int* peer, uint8_t* buf, size_t cap) {
    *peer = 0;
    return omx_rtc_receive(static_cast<omx_rtc*>(ctx), buf, cap);
}

// webrtcbin measures no round trip for a connection without media (its
// statistics hold the peer connection's counts alone), and SCTP's own stays
// inside it: unknown, as the transport allows.
int t_rtt(void*, int) {
    return -1;
}

size_t t_queued(void* ctx, int) {
    omx_rtc* r = static_cast<omx_rtc*>(ctx);
    return r->buffered.load() + r->out.queued_reliable();
}

}  // namespace

bool omx_rtc_available(char* why, size_t cap) {
    const bool ok = loaded();
    if (why && cap) copy(why, cap, ok ? "" : g_load_error);
    return ok;
}

omx_rtc* omx_rtc_open(const omx_ice_config& c, bool offer) {
    auto r = std::make_unique<omx_rtc>();
    r->offer = offer;
    omx_ice_servers_of(c, r.get());
    if (c.force_relay && !r->turn[0]) fail(r.get(), "relay forced without a TURN server");

    reinterpret_cast<pump_source*>(omx_glib_thread_open(r.get(), &PUMP, sizeof(pump_source)))->rtc =
        r.get();
    if (r->state.load() != omx_rtc_state::failed) r->thread = std::thread(run, r.get());
    return r.release();
}

void omx_rtc_close(omx_rtc* r) {
    if (!r) return;
    std::unique_ptr<omx_rtc> own(r);
    r->closing.store(true);
    omx_glib_thread_close(r, r);
}

omx_rtc_state omx_rtc_status(const omx_rtc* r) {
    return r->state.load(std::memory_order_acquire);
}

const char* omx_rtc_error(const omx_rtc* r) {
    return omx_rtc_status(r) == omx_rtc_state::failed ? r->error : "";
}

size_t omx_rtc_next_text(omx_rtc* r, char* out, size_t cap) {
    return r->out_texts.pop(out, cap);
}

bool omx_rtc_is_text(const char* text, size_t n) {
    const std::string_view t(text, n);
    return t.substr(0, 8) == "rtc=sdp\n" || t.substr(0, 9) == "rtc=cand\n";
}

bool omx_rtc_take_text(omx_rtc* r, const char* text, size_t n) {
    const std::string_view t(text, n);
    if (!omx_rtc_is_text(text, n) || !printable(t)) return false;
    const head h = read_head(t);
    if (!h.has_body) return false;
    if (h.rtc == "cand") {
        // An empty body ends the candidates: webrtcbin needs no word of it.
        if (h.body.empty()) return true;
        if (h.body.substr(0, 10) != "candidate:") return false;
        if (!r->in_candidates.push(text, n)) return false;
        g_main_context_wakeup(r->ctx);
        return true;
    }
    // A part of the peer's description: the other kind than this side's.
    if (h.type != (r->offer ? "answer" : "offer") || r->remote_done) return false;
    int i = 0, parts = 0;
    char part[16];
    std::snprintf(part, sizeof part, "%.*s", static_cast<int>(std::min<size_t>(h.part.size(), 15)),
                  h.part.data());
    if (std::sscanf(part, "%d/%d", &i, &parts) != 2 || parts < 1 || parts > PARTS || i < 1 ||
        i > parts)
        return false;
    if (i == 1) {
        r->remote_size = 0;
        r->remote_parts = parts;
        r->remote_next = 1;
    }
    if (parts != r->remote_parts || i != r->remote_next ||
        r->remote_size + h.body.size() >= OMX_RTC_SDP) {
        r->remote_next = 0;  // out of place: wait for a part 1 again
        return false;
    }
    std::memcpy(r->remote + r->remote_size, h.body.data(), h.body.size());
    r->remote_size += h.body.size();
    r->remote[r->remote_size] = '\0';
    ++r->remote_next;
    if (i == parts) {
        r->remote_done = true;
        r->remote_pending.store(true, std::memory_order_release);
        g_main_context_wakeup(r->ctx);
    }
    return true;
}

bool omx_rtc_send(omx_rtc* r, const uint8_t* data, size_t size, bool reliable) {
    if (size == 0 || size > OMX_RTC_MTU || omx_rtc_status(r) != omx_rtc_state::open) return false;
    if (!r->out.push(data, size, reliable)) {
        r->dropped_out.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    g_main_context_wakeup(r->ctx);
    return true;
}

int omx_rtc_receive(omx_rtc* r, uint8_t* buf, size_t cap) {
    bool reliable = false;
    for (;;) {
        const int n = r->in.pop(buf, cap, &reliable);
        if (n < 0 || static_cast<size_t>(n) <= cap) return n;
        r->dropped_in.fetch_add(1, std::memory_order_relaxed);
    }
}

omx_rtc_counts omx_rtc_traffic(const omx_rtc* r) {
    omx_rtc_counts c;
    c.sent = r->sent.load();
    c.received = r->received.load();
    c.sent_bytes = r->sent_bytes.load();
    c.received_bytes = r->received_bytes.load();
    c.dropped_out = r->dropped_out.load();
    c.dropped_in = r->dropped_in.load();
    return c;
}

omx_transport omx_rtc_transport(omx_rtc* r) {
    return {.ctx = r, .send = t_send, .receive = t_receive, .rtt_ms = t_rtt, .queued = t_queued};
}
