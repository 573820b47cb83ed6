// SPDX-License-Identifier: GPL-2.0-or-later
// The results file: one record per case, a text header line followed by the
// frame's samples as little-endian 16-bit values. The native host writes the
// reference; the Win32 host must reproduce it byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/frame_battery.h"

namespace win32_host {

// Writes through a temporary file, so a failed run leaves no partial file.
bool write_results(const std::string& path, const std::vector<CaseResult>& results,
                   std::string& error);

bool read_results(const std::string& path, std::vector<CaseResult>& results, std::string& error);

// Empty when both are the same; otherwise names the first difference.
std::string first_difference(const CaseResult& expected, const CaseResult& actual);

// 64-bit FNV-1a over the header fields and the samples, for the summary.
uint64_t result_digest(const CaseResult& result);

}  // namespace win32_host
