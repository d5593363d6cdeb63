// What an ICE agent and a data-channel connection share: the servers they
// were opened with, copied so that the caller's strings need not outlive
// the opening, and a GLib main loop on a thread of its own, woken through a
// source of the owner's. The thread's function and the source's functions
// are the owner's; this holds what is the same in both.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "net/ice.h"

struct omx_ice_servers {
    static constexpr size_t NAME = 256;
    bool force_relay = false;
    char stun[NAME] = "", turn[NAME] = "", user[NAME] = "", password[NAME] = "";
    char locals[NAME] = "";
    uint16_t stun_port = 0, turn_port = 0, min_port = 0, max_port = 0;
};

inline void omx_ice_servers_of(const omx_ice_config& c, omx_ice_servers* s) {
    auto copy = [](char* dst, const char* src) {
        std::snprintf(dst, omx_ice_servers::NAME, "%s", src ? src : "");
    };
    s->force_relay = c.force_relay;
    copy(s->stun, c.stun_host);
    copy(s->turn, c.turn_host);
    copy(s->user, c.turn_user);
    copy(s->password, c.turn_password);
    copy(s->locals, c.local_addresses);
    s->stun_port = c.stun_port;
    s->turn_port = c.turn_port;
    s->min_port = c.min_port;
    s->max_port = c.max_port;
}

struct omx_glib_thread {
    GMainContext* ctx = nullptr;
    GMainLoop* loop = nullptr;
    GSource* pump = nullptr;
    std::thread thread;
};

// Makes the context, its loop and the pump: a source of `size` bytes with
// `funcs`, attached, for the owner to point at itself.
inline GSource* omx_glib_thread_open(omx_glib_thread* t, GSourceFuncs* funcs, size_t size) {
    t->ctx = g_main_context_new();
    t->loop = g_main_loop_new(t->ctx, FALSE);
    t->pump = g_source_new(funcs, static_cast<guint>(size));
    g_source_attach(t->pump, t->ctx);
    return t->pump;
}

// Wakes the loop (its owner has said it is closing), waits for the thread
// and frees the rest; the password goes with it.
inline void omx_glib_thread_close(omx_glib_thread* t, omx_ice_servers* s) {
    g_main_context_wakeup(t->ctx);
    if (t->thread.joinable()) t->thread.join();
    g_source_destroy(t->pump);
    g_source_unref(t->pump);
    g_main_loop_unref(t->loop);
    g_main_context_unref(t->ctx);
    explicit_bzero(s->password, sizeof s->password);
}
