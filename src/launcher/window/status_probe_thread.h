#pragma once
// The world status probe's own thread, posting to the window.

// Starts a probe of site_base_url on a detached thread, posting with post_page_message; returns
// at once. False when no thread could be started (then nothing will be posted).
bool start_status_probe();
