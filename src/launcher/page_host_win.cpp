#include "launcher/web_host.h"

// Placeholder until the page host lands: no page files and no web view, so the launcher takes
// its fallback run.
void write_page_files(const std::wstring&) {}

bool start_page(const std::wstring&) {
  return false;
}
