#include "launcher/updater/release_commit.h"

#include "common/files.h"
#include "common/log.h"
#include "release/launcher_names.h"

#include <chrono>
#include <thread>

replace_wait commit_replace_wait = product_replace_wait;

namespace {

// The first target that cannot be replaced now, and why; nullptr when all can.
const staged_file* first_obstacle(const std::vector<staged_file>& staged, replace_check& why) {
    for (const staged_file& file : staged) {
        why = can_replace_file(file.target);
        if (why != replace_check::possible) return &file;
    }
    return nullptr;
}

// Looks again while a held file stands in the way, up to the bounded wait; a file that cannot
// be replaced for another reason is not waited for.
const staged_file* obstacle_after_wait(const std::vector<staged_file>& staged, replace_check& why) {
    const replace_wait wait = commit_replace_wait;
    const staged_file* obstacle = first_obstacle(staged, why);
    for (unsigned look = 1; obstacle != nullptr && why == replace_check::in_use && look < wait.tries;
         ++look) {
        log_line("update: " + obstacle->name + " is in use; looking again");
        std::this_thread::sleep_for(std::chrono::milliseconds(wait.pause_ms));
        obstacle = first_obstacle(staged, why);
    }
    return obstacle;
}

}  // namespace

commit_result commit_release(const std::vector<staged_file>& staged) {
    commit_result result;
    // Every temporary is looked at before the first move, so the step moves all or nothing: one
    // that vanished or was swapped for a link since it was proven would stop the moves half way.
    for (const staged_file& file : staged) {
        if (usable_temporary(file.temporary, UINT64_MAX)) continue;
        log_line("update: " + file.name +
                 ": its proven new file is gone or no longer a plain file; nothing was moved");
        result.file = file.name;
        return result;
    }
    replace_check why = replace_check::possible;
    if (const staged_file* obstacle = obstacle_after_wait(staged, why)) {
        result.file = obstacle->name;
        if (why == replace_check::in_use) {
            log_line("update: " + obstacle->name + " is in use by another program; nothing was moved");
            result.outcome = commit_result::end::in_use;
        } else {
            log_line("update: " + obstacle->name + " cannot be replaced; nothing was moved");
        }
        return result;
    }
    for (const staged_file& file : staged) {
        if (!file.vouched_by.empty()) remove_file(file.vouched_by);
        if (!replace_file(file.temporary, file.target)) {
            log_line("update: " + file.name + " fetched, but the move into place was refused (error " +
                     std::to_string(last_file_error()) + "); " + std::to_string(result.moved) + " of " +
                     std::to_string(staged.size()) + " moved, the rest wait as .new files");
            result.file = file.name;
            // Taken between the look and the move: told like any other held file.
            if (can_replace_file(file.target) == replace_check::in_use)
                result.outcome = commit_result::end::in_use;
            return result;
        }
        ++result.moved;
    }
    log_line("update: " + std::to_string(staged.size()) + " new files moved into place");
    result.outcome = commit_result::end::moved;
    return result;
}
