#pragma once

#include <string>

// The device's address as stored in option.ini, section HostSet. Texts are UTF-8.
struct HostSettingsValues {
    std::string hostIP;
    std::string hostPort;
};

// Reads HostIP (default "192.168.1.1") and HostPort (default "8889"), each cut to 127 UTF-16
// code units. Never fails and never creates the file: anything wrong gives the defaults.
HostSettingsValues LoadHostSettings(const std::string& path = "option.ini");

// Writes HostIP and HostPort into section HostSet, creating file and section when missing.
// Both keys go to disk in one atomic replace; a file that cannot be written stays as it was.
void SaveHostSettings(const std::string& hostIP, const std::string& hostPort,
                      const std::string& path = "option.ini");
