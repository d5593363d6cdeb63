// Prints the manual page's list of options from the options' table, as
// troff: each option's name and value in bold and italics, then its help
// line, as --help has it, and what the manual adds. The first argument is the
// file to write; the games' ids follow, in the list's order.
#include <cstdio>
#include <cstring>

#include "shell/options.h"

namespace {

// Text as troff reads it: a backslash and a minus escaped.
void put_text(const char* s) {
    for (; *s; ++s) {
        if (*s == '-' || *s == '\\') std::putchar('\\');
        std::putchar(*s);
    }
}

void put_help(const char* help, int argc, char** argv) {
    for (const char* p = help; *p; ++p) {
        if (std::strncmp(p, "{games}", 7) == 0) {
            for (int i = 2; i < argc; ++i) {
                if (i > 2) std::fputs(", ", stdout);
                put_text(argv[i]);
            }
            p += 6;
        } else if (*p == '\n') {
            std::putchar(' ');
        } else {
            const char one[2] = {*p, '\0'};
            put_text(one);
        }
    }
    std::puts(".");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !std::freopen(argv[1], "w", stdout)) {
        std::fputs("usage: ombrix_options OUT [GAME...]\n", stderr);
        return 2;
    }
    for (int i = 0; i < OMX_OPTION_COUNT; ++i) {
        const omx_option& o = OMX_OPTIONS[i];
        std::puts(".TP");
        if (o.value) {
            std::fputs(".BI ", stdout);
            put_text(o.name);
            std::fputs(" \" ", stdout);
            put_text(o.value);
            std::puts("\"");
        } else if (o.alias) {
            std::fputs(".BR ", stdout);
            put_text(o.name);
            std::fputs(" \", \" ", stdout);
            put_text(o.alias);
            std::putchar('\n');
        } else {
            std::fputs(".B ", stdout);
            put_text(o.name);
            std::putchar('\n');
        }
        put_help(o.help, argc, argv);
        if (o.more) {
            put_text(o.more);
            std::putchar('\n');
        }
    }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
