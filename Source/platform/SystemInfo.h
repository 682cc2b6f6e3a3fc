#pragma once

#include <cstdint>
#include <string>

// What the start-up records about the machine. The file arguments default to
// the system's own files; tests hand in files of their own.
namespace Platform {

// The distribution's PRETTY_NAME from os-release (the first of the files that
// can be read), empty when none names one.
std::string ReadOsPrettyName(const std::string& osRelease = "/etc/os-release",
    const std::string& fallback = "/usr/lib/os-release");

// The os-release file the start-up reads: $RAVOLIN_OS_RELEASE when it names
// an absolute path (tests stand in another device's file), else
// "/etc/os-release".
std::string OsReleaseFile();

// The processor architecture as uname reports it ("x86_64"), empty when
// unknown.
std::string MachineArchitecture();

// The processors this process may run on (its affinity), at least 1.
int UsableProcessorCount();

// "/" and the mount points below /media/ and /mnt/, in the order of the mount
// table, without repeats. A mount point holding ";" is left out, since ";"
// ends each entry of the drive list. Empty when the table cannot be read.
std::string ListMountPoints(const std::string& mountTable = "/proc/self/mounts");

// The 128-bit machine identity folded to 32 bits: byte j of the result is
// the XOR of bytes j, j + 4, j + 8 and j + 12 of the identity; the result's
// lowest byte is byte 0. False when the file does not hold 32 hexadecimal
// digits.
bool ReadMachineIdentity(uint32_t& out, const std::string& machineId = "/etc/machine-id");

} // namespace Platform
