#pragma once
// Why the last operation on this thread failed, in words for the log and the tools: "HTTP 404",
// "digest mismatch", "refused: the manifest has expired". Operations answer with false or an empty
// result, as every caller expects; the reason travels only this way, beside the result, so that a
// caller several steps up can still name the deepest cause.
//
// Beside the words travels whether asking again may help: a busy server (429, 500-504), a transfer
// that broke off or stalled may pass on a later try; a missing file, a digest mismatch or a body
// larger than allowed will not. The update run's retry rule reads it from here.

#include <cstdint>
#include <optional>
#include <string>

// Starts an operation: the reason of an earlier one no longer applies.
void clear_failure();

// Says why the operation under way fails, for good. The first reason since clear_failure stands:
// the innermost step knows the cause best ("HTTP 404"), the steps above only that it failed.
void note_failure(std::string reason);

// The same for a failure that a later try may not meet: a transfer that broke off or stalled.
void note_transient_failure(std::string reason);

// The same for a site that could not be reached at all: its name did not resolve, it refused the
// connection, or its TLS handshake failed. Another site may serve where this one does not; asking
// this one again helps only where `transient` says so (a secure channel that broke down).
void note_unreachable_failure(std::string reason, bool transient = false);

// The server answered `status` instead of the one wanted ("HTTP 503"); 429 and 500-504 are
// transient. `retry_after_seconds`: the wait the answer's Retry-After asked for.
void note_http_failure(std::uint32_t status, std::optional<std::uint32_t> retry_after_seconds = std::nullopt);

// The reason noted since the last clear_failure; empty when none was.
const std::string& last_failure();

// Whether the reason that stands may pass on a later try.
bool last_failure_transient();

// Whether the reason that stands is a site that could not be reached at all.
bool last_failure_unreachable();

// The HTTP status of the reason that stands; 0 when it was no answer of the server's.
std::uint32_t last_failure_status();

// The Retry-After of the answer that stands, in seconds, when it had one.
std::optional<std::uint32_t> last_retry_after();
