#pragma once
// Whether the files a run will hold at once fit on the game folder's volume, and how a shortfall
// is told to the player.

#include <cstdint>
#include <filesystem>
#include <string>

// What a file of `size` bytes takes on a disk: whole allocation units, counted as 4 KiB, the
// usual unit of the file systems players have.
std::uint64_t disk_use(std::uint64_t size);

// How many more bytes the volume of `folder` must free before `needed` bytes can be written
// there; 0 when they fit, or when the system does not say how much is free (the writes then
// decide).
std::uint64_t space_short(const std::filesystem::path& folder, std::uint64_t needed);

// "Torvale needs 1.2 GB more free space on C:": the shortfall rounded up to one decimal, in GB
// from a gibibyte on and in MB below, as the system's own file windows count; `volume` as
// volume_name gives it (no " on" part when it is empty).
std::string space_words(std::uint64_t short_bytes, const std::string& volume);
