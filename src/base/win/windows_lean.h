// The one place that includes <windows.h>: every Windows source includes this
// instead, so the macros that trim and fix the headers are always the same.
#pragma once

#ifndef _WIN32
#error "windows_lean.h is for the Windows build only"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

// <windows.h> maps these names to their W functions; they are also names of
// our own (the service start request, the toolkit's text drawing). The macros
// go here, once, so that every includer sees our names; Windows code calls
// StartServiceW and DrawTextW by name.
#undef StartService
#undef DrawText
