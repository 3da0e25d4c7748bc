#pragma once
// Why the last operation on this thread failed, in words for the log and the tools: "HTTP 404",
// "digest mismatch", "refused: the manifest has expired". Operations answer with false or an empty
// result, as every caller expects; the reason travels only this way, beside the result, so that a
// caller several steps up can still name the deepest cause.

#include <string>

// Starts an operation: the reason of an earlier one no longer applies.
void clear_failure();

// Says why the operation under way fails. The first reason since clear_failure stands: the
// innermost step knows the cause best ("HTTP 503"), the steps above only that it failed.
void note_failure(std::string reason);

// The reason noted since the last clear_failure; empty when none was.
const std::string& last_failure();
