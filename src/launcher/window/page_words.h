#pragma once
// What the launcher does when its page speaks: the web view's WebMessageReceived handler.

#include <windows.h>

struct ICoreWebView2;
struct ICoreWebView2WebMessageReceivedEventArgs;

// Acts on one page word. Words from any document other than the page's own are ignored. Always
// S_OK, whatever happened.
HRESULT page_word_handler(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
