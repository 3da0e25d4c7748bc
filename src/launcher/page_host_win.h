#pragma once
// The web view's set-up and its two guards, called by the runtime through HANDLER objects.

#include "launcher/webview2.h"

#include <string>

// The controller has been made (or not): keeps it and its web view as web_controller and
// web_view, fits it to main_window, turns the browser's own menus and tools off, serves
// `page_folder` at page_host, hooks the page's three events and loads page_address. A failure,
// or no controller, is returned as it came and nothing is set up.
HRESULT page_made(HRESULT result, ICoreWebView2Controller* controller, const std::wstring& page_folder);

// Before every top-level navigation: the page's own addresses go ahead; anything else is
// cancelled, and a web address is opened in the player's browser instead. Always S_OK.
HRESULT navigation_handler(ICoreWebView2* web_view, ICoreWebView2NavigationStartingEventArgs* args);

// A request for a new window never opens one: it is marked handled, and a web address is opened
// in the player's browser. Always S_OK.
HRESULT new_window_handler(ICoreWebView2* web_view, ICoreWebView2NewWindowRequestedEventArgs* args);
