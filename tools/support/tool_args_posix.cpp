/*
 * Copies the arguments after the program name unchanged, in order.
 */
#include "support/tool_args.h"

std::vector<std::string> tool_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}
