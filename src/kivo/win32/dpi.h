// DPI queries with the per-monitor APIs where the system has them (looked up
// at run time) and the Windows 7 system-DPI answers otherwise.
#pragma once

#include "base/win/windows_lean.h"

namespace orvane::kivo::win32 {

int SystemDpi();
// The window's DPI (GetDpiForWindow), else the system DPI.
int DpiForWindow(HWND hwnd);
// GetSystemMetricsForDpi, else GetSystemMetrics scaled from the system DPI.
int MetricForDpi(int index, int dpi);

}  // namespace orvane::kivo::win32
