// The one cancellable host-name look-up of the program: the device link's connection attempt
// and vex640ctl both use it, so a name that hangs in the resolver never holds up a close or a
// deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vex {

// "No address": what an unresolved host gives throughout the link.
constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;

enum class LookupResult { Found, NotFound, Abandoned };

// First IPv4 address of `name` in host byte order (dotted text is taken as it is, without a
// look-up). The look-up runs on a thread of its own that the caller can walk away from: the wait
// ends with Abandoned when cancelFd (an eventfd; -1: none) becomes readable or at `deadline`.
// An empty name, one holding a NUL, and a name whose look-up gives 255.255.255.255
// (kNoAddress) are NotFound; address is then kNoAddress.
LookupResult lookUpHost(
    const std::string& name, std::uint32_t& address, int cancelFd = -1,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace vex
