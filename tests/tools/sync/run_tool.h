#pragma once
// Starting the publishing tools from a test, as a publisher would from a shell.

#include <filesystem>
#include <string>
#include <vector>

struct tool_result {
    int exit_code = -1;  // -1: could not be started or did not end normally
    std::string output;  // standard output and standard error together
};

// Runs `program` with `args` to its end; its output goes through `output_file`.
tool_result run_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& output_file);
