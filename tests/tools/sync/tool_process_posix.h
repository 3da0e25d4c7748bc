#pragma once
// Starting a tool without waiting for it (the kill test stops it part-way).

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts `program` with `args`, its standard output and error going to `output_file`; returns its
// process id, or -1.
pid_t start_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output_file);
