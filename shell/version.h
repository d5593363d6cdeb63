// The program's version: --version prints it, and recordings and online
// hellos carry it. The build defines it from the project's version; a
// build that does not says so.
#pragma once

#ifndef OMBRIX_VERSION
#define OMBRIX_VERSION "unknown"
#endif
