#pragma once
// The environment options the loader hands to the runtime when its caller gives none: some
// runtimes crash on a null options object.

#include "launcher/webview/webview2.h"
#include "launcher/win32/com_ptr.h"

// Empty browser arguments and language, target version "86.0.616.0", no single sign-on; the puts
// are accepted and ignored.
com_ptr<ICoreWebView2EnvironmentOptions> make_default_environment_options();
