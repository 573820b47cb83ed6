// SPDX-License-Identifier: GPL-2.0-or-later
// The descriptions of the filters this project builds, as their
// declarations give them (filter_skeleton/filter_description.h); the build
// writes the list from the filters' registrations.
#pragma once

#include <span>

#include "filter_skeleton/filter_description.h"

namespace filter_host {

std::span<const filter_skeleton::FilterDescription* const> registered_filters();

}  // namespace filter_host
