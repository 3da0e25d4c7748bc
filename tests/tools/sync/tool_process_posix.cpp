/*
 * Forks a child that becomes the tool, its output going to a freshly truncated file, and returns
 * without waiting for it.
 */
#include "tool_process_posix.h"

#include <fcntl.h>
#include <unistd.h>

pid_t start_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& output_file) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(out, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit ends the child without flushing stdio buffers
        // copied from the parent.
        _exit(127);
    }
    close(out);
    return pid;
}
