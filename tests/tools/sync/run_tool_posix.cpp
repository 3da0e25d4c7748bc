/*
 * Starts the tool as a child process, waits for it and reads back its output file. A tool ended by
 * a signal leaves the exit code at -1, yet what it printed is still returned.
 */
#include "run_tool.h"

#include "tool_process_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sys/wait.h>

tool_result run_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& output_file) {
    tool_result result;
    const pid_t pid = start_tool(program, args, output_file);
    if (pid <= 0) return result;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    std::ifstream in(output_file, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}
