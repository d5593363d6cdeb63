// The command line's options, one table: each option's name, the name of its
// value (none for a flag), what it sets or asks for, and its help. The
// parser, --help, the manual page's list and the unknown-option message all
// read it, so an option is added in one place.
#pragma once

#include "shell/app.h"

struct omx_option {
    const char* name;   // "--frames"
    const char* alias;  // another spelling ("-h"), or null
    const char* value;  // the value's name in the help ("N", "FILE"), null for a flag
    // The value taken when another option or nothing follows; null when the
    // option is then skipped.
    const char* absent;
    // Sets what the option asks; null for a flag that answers at once.
    void (*set)(omx_options* app, const char* value);
    omx_action answer;  // what such a flag asks for; ACTION_RUN for every other option
    // The help line, a second line after a '\n' where it needs one; "{games}"
    // stands for the games' ids.
    const char* help;
    // What the manual page adds to the help line, or null.
    const char* more;
};

// In --help's order.
extern const omx_option OMX_OPTIONS[];
extern const int OMX_OPTION_COUNT;

// The option spelled `arg`, or null.
const omx_option* omx_find_option(const char* arg);
